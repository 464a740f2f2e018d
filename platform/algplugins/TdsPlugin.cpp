// Stand-in of the vehicle-distribution plug-in named by the product configuration: it keeps the
// rules it is sent (KVTDS_rules reports them), answers the dynamic-region query 0x2035 with the
// configured "dynNum" (without one: the vehicles of the last analysed image inside the asked
// region), and reports the alerts the configuration scripts per analysed image:
//   "byIndex": [{"from": 0, "to": 9, "alerts": [{"rule": 1, "objNr": 10, "alarm": 1,
//                "functionNr": 1, "func": 65538, "word16": 16}]}]
// An image no entry covers is counted as the real plug-in counts it: every bright box is a
// vehicle, and each counting rule (function 0x10002) reports the vehicles whose box centre lies in
// its region; a rule's alarm twin (rule id + 100) alarms when that count rises above its
// threshold (the function's word 172), and again every interval (word 168, seconds; 0: never) while
// it stays above.
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#define KV_TDS_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

std::mutex g_lock;
std::vector<uint32_t>
    g_rules;  // 8 words per rule: id, enable, points, min, max, first, repeat, flag
uint32_t g_lastQueryPoints = 0;
// An empty rule set's first record: byte size, function count, function byte size and type, word
// 100; all 0 after a set with rules.
uint32_t g_placeholder[5] = {};
uint8_t g_lastQuery[256] =
    {};  // the last dynamic-region query as it came, its buffer address cleared

uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr uint32_t kCountFunction = 0x10002, kTwinId = 100;

struct CountRule {
    uint32_t id, threshold, intervalS;
    KitPolygon points;
    bool above = false;
    std::chrono::steady_clock::time_point lastAlarm{};
};

class TdsPlugin : public KitPlugin {
public:
    explicit TdsPlugin(const cJSON* config)
        : m_byIndex(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "byIndex"), 1)),
          m_dynNum(static_cast<uint32_t>(kitInt(config, "dynNum", -1))) {}
    ~TdsPlugin() override { cJSON_Delete(m_byIndex); }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& cmd) override {
        if (cmd.head.type != 0x2035) return 0;
        auto* rec = reinterpret_cast<uint8_t*>(&cmd);
        std::lock_guard<std::mutex> l(g_lock);
        g_lastQueryPoints = rd32(rec + 12);
        std::memcpy(g_lastQuery, rec, sizeof g_lastQuery);
        std::memset(g_lastQuery + 144, 0, 8);
        uint32_t num = m_dynNum;
        if (m_dynNum == kCounted) {
            // The vehicles of the last analysed image whose box centre lies in the asked region.
            const KitPolygon poly =
                kitPolygon(rec + 16, g_lastQueryPoints < 30 ? g_lastQueryPoints : 30);
            num = 0;
            for (const KitBox& b : m_lastBoxes)
                if (kitCentreInside(poly, b.rect)) ++num;
        }
        std::memcpy(rec + 152, &num, 4);
        return 0;
    }
    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_rules.clear();
        m_counting.clear();
        const auto* base = reinterpret_cast<const uint8_t*>(rules);
        std::memset(g_placeholder, 0, sizeof g_placeholder);
        if (count == 0 && base != nullptr) {
            const uint8_t* fn = nullptr;
            std::memcpy(&fn, base + 32, sizeof fn);
            const uint32_t head[5] = {rd32(base), rd32(base + 24), fn != nullptr ? rd32(fn) : 0,
                                      fn != nullptr ? rd32(fn + 4) : 0, rd32(base + 100)};
            std::memcpy(g_placeholder, head, sizeof head);
        }
        for (int32_t i = 0; base != nullptr && i < count; ++i) {
            const uint8_t* r = base + 224 * i;
            const uint8_t* region = nullptr;
            const uint8_t* fn = nullptr;
            std::memcpy(&region, r + 16, sizeof region);
            std::memcpy(&fn, r + 32, sizeof fn);
            g_rules.insert(g_rules.end(),
                           {rd32(r + 4), rd32(r + 12), region != nullptr ? rd32(region + 4) : 0,
                            fn != nullptr ? rd32(fn + 172) : 0, fn != nullptr ? rd32(fn + 176) : 0,
                            fn != nullptr ? rd32(fn + 164) : 0, fn != nullptr ? rd32(fn + 168) : 0,
                            fn != nullptr ? rd32(fn + 184) : 0});
            const uint32_t n = region != nullptr ? rd32(region + 4) : 0;
            if (fn == nullptr || rd32(fn + 4) != kCountFunction || n < 3 || n > 30) continue;
            m_counting.push_back(
                {rd32(r + 4), rd32(fn + 172), rd32(fn + 168), kitPolygon(region + 8, n)});
        }
        return 0;
    }
    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        const cJSON* e = nullptr;
        const int64_t idx = static_cast<int64_t>(frame.index);
        bool scripted = false;
        cJSON_ArrayForEach(e, m_byIndex) {
            if (idx < kitInt(e, "from", -1) || idx > kitInt(e, "to", -1)) continue;
            scripted = true;
            const cJSON* a = nullptr;
            cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(e, "alerts")) {
                zvivs_alert_info_t* al = out.addAlert();
                al->alarm = static_cast<uint32_t>(kitInt(a, "alarm", 1));
                al->obj_nr = static_cast<int32_t>(kitInt(a, "objNr", 0));
                auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
                rule->byte_size = sizeof *rule;
                rule->rule_id = static_cast<uint32_t>(kitInt(a, "rule", 1));
                al->rule = rule;
                al->function_nr = static_cast<int32_t>(kitInt(a, "functionNr", 1));
                auto* fn = static_cast<uint8_t*>(out.addBlob(308));
                const uint32_t words[5] = {308, static_cast<uint32_t>(kitInt(a, "func", 0x10002)),
                                           0, 1, static_cast<uint32_t>(kitInt(a, "word16", 16))};
                std::memcpy(fn, words, sizeof words);
                al->function_info_ptr[0] = fn;
            }
        }
        if (!scripted) count(frame, out);
    }

private:
    void count(const KitFrame& frame, KitResult& out) {
        std::lock_guard<std::mutex> l(g_lock);
        m_lastBoxes.clear();
        for (const KitBox& b : frame.boxes)
            if (b.state != 3) m_lastBoxes.push_back(b);
        const auto now = std::chrono::steady_clock::now();
        for (CountRule& c : m_counting) {
            std::vector<const KitBox*> in;
            for (const KitBox& b : frame.boxes)
                if (b.state != 3 && kitCentreInside(c.points, b.rect)) in.push_back(&b);
            const bool twin = c.id >= kTwinId;
            if (twin) {
                const bool was = c.above;
                c.above = in.size() > c.threshold;
                const bool repeat =
                    c.intervalS != 0 && now - c.lastAlarm >= std::chrono::seconds(c.intervalS);
                if (!c.above || (was && !repeat)) continue;
                c.lastAlarm = now;
            }
            zvivs_alert_info_t* al = out.addAlert();
            al->alarm = 1;
            al->obj_nr = static_cast<int32_t>(in.size());
            for (size_t k = 0; k < in.size() && k < ZVIVS_ALERT_OBJ_MAX; ++k) {
                zvivs_pub_obj_info_t* o = out.addObject(in[k]->id, 2, in[k]->rect, in[k]->state);
                if (o != nullptr) al->obj_info[k] = o;
            }
            auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
            rule->byte_size = sizeof *rule;
            rule->rule_id = c.id;
            al->rule = rule;
            al->function_nr = 1;
            auto* fn = static_cast<uint8_t*>(out.addBlob(308));
            const uint32_t words[5] = {308, kCountFunction, 0, 1, 16};
            std::memcpy(fn, words, sizeof words);
            al->function_info_ptr[0] = fn;
        }
    }

    static constexpr uint32_t kCounted = 0xFFFFFFFFu;  // no "dynNum": the query is counted
    std::vector<CountRule> m_counting;                 // under g_lock
    std::vector<KitBox> m_lastBoxes;                   // under g_lock
    cJSON* m_byIndex;
    uint32_t m_dynNum;
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<TdsPlugin>(config);
}

}  // namespace kv::algkit

// The last rule set: 8 words per rule {id, enable, points, min, max, first, repeat, alarm flag};
// returns the rule count (at most max written).
KV_TDS_EXPORT int KVTDS_rules(uint32_t* out, int max, uint32_t* lastQueryPoints) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const int n = static_cast<int>(kv::algkit::g_rules.size() / 8);
    for (int i = 0; i < n && i < max; ++i)
        std::memcpy(out + 8 * i, &kv::algkit::g_rules[8 * i], 32);
    if (lastQueryPoints != nullptr) *lastQueryPoints = kv::algkit::g_lastQueryPoints;
    return n;
}

// The first record of the last rule set when it was empty (5 words, see g_placeholder).
KV_TDS_EXPORT void KVTDS_placeholder(uint32_t* out) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    std::memcpy(out, kv::algkit::g_placeholder, sizeof kv::algkit::g_placeholder);
}

// The last dynamic-region query record (256 bytes) as it came, the object buffer's address
// cleared; for the tests that pin its bytes.
KV_TDS_EXPORT void KVTDS_lastQuery(uint8_t* out) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    std::memcpy(out, kv::algkit::g_lastQuery, sizeof kv::algkit::g_lastQuery);
}
