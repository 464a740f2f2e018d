// Stand-in of the illegal-building plug-in "libzvivs_sdk_icity_illegal_building_debug.so". A
// frame's script entry (by frame sequence or "from"/"to") lists objects with their states (1 new,
// 2 update, 3 remove) and alarms naming them by id:
// {"from": 3, "to": 3, "objects": [{"id": 5, "type": 31, "subType": 1, "state": 1, "rect": [..]}],
//  "many": {"first": 100, "count": 40, "type": 31, "state": 2},
//  "alarms": [{"rule": 7, "objects": [5, 100, 101]}]}
// An alarm's "valid" word (default 1) is handed on as it is.
// An alarm lists at most 10 objects; "manyAlarms": {"rule": 7} adds one alarm per 10 of "many".
// KVILB_rules reports the rule records of the last rule set, for tests.
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

std::mutex g_lock;
std::vector<uint32_t> g_rules;  // {count, then kRuleWords per rule} (see KVILB_rules)
uint32_t g_ruleCameraIds = 0;   // the camera ids of the last rule set, or-ed together
constexpr size_t kRuleWords = 16;

uint32_t at(const void* p, size_t off) {
    uint32_t v = 0;
    if (p != nullptr) std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
    return v;
}

class IlbPlugin : public KitPlugin {
public:
    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_rules.assign(1, static_cast<uint32_t>(count));
        g_ruleCameraIds = 0;
        for (int32_t i = 0; i < count && rules != nullptr; ++i) {
            const zvivs_rule_cfg_t& r = rules[i];
            g_ruleCameraIds |= r.camera_id;
            const void* rg = r.base_info;
            const void* fn = r.function_nr > 0 ? r.function_info_ptr[0] : nullptr;
            const uint32_t w[kRuleWords] = {r.rule_id,  r.base_type, r.rule_en,   at(rg, 0),
                                            at(rg, 4),  at(rg, 8),   at(rg, 16),  at(fn, 0),
                                            at(fn, 4),  at(fn, 8),   at(fn, 12),  at(fn, 16),
                                            at(fn, 20), at(fn, 24),  at(fn, 172), at(fn, 176)};
            g_rules.insert(g_rules.end(), w, w + kRuleWords);
        }
        return 0;
    }
    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        const cJSON* s = frame.script;
        out.reserveObjects(512);
        if (s == nullptr) return;
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            add(out, static_cast<uint32_t>(kitInt(e, "id", 1)), kitInt(e, "type", 31),
                kitInt(e, "subType", 0), r, kitInt(e, "state", 2));
        }
        const cJSON* many = cJSON_GetObjectItemCaseSensitive(s, "many");
        const int64_t first = kitInt(many, "first", 100), count = kitInt(many, "count", 0);
        for (int64_t i = 0; i < count; ++i) {
            const int16_t r[4] = {static_cast<int16_t>(i * 10 % 1000), 10,
                                  static_cast<int16_t>(i * 10 % 1000 + 8), 30};
            add(out, static_cast<uint32_t>(first + i), kitInt(many, "type", 31), 0, r,
                kitInt(many, "state", 1));
        }
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "alarms")) {
            std::vector<uint32_t> ids;
            const cJSON* id = nullptr;
            cJSON_ArrayForEach(id, cJSON_GetObjectItemCaseSensitive(e, "objects")) {
                if (cJSON_IsNumber(id)) ids.push_back(static_cast<uint32_t>(id->valuedouble));
            }
            alarm(out, static_cast<uint32_t>(kitInt(e, "rule", 1)), ids,
                  static_cast<uint32_t>(kitInt(e, "valid", 1)));
        }
        if (const cJSON* ma = cJSON_GetObjectItemCaseSensitive(s, "manyAlarms")) {
            for (int64_t i = 0; i < count; i += 10) {
                std::vector<uint32_t> ids;
                for (int64_t k = i; k < i + 10 && k < count; ++k)
                    ids.push_back(static_cast<uint32_t>(first + k));
                alarm(out, static_cast<uint32_t>(kitInt(ma, "rule", 1)), ids);
            }
        }
    }

private:
    static void add(KitResult& out, uint32_t id, int64_t type, int64_t sub, const int16_t r[4],
                    int64_t state) {
        zvivs_pub_obj_info_t* o =
            out.addObject(id, static_cast<uint32_t>(type), r, static_cast<uint32_t>(state));
        if (o != nullptr) o->sub_type = static_cast<int32_t>(sub);
    }
    static void alarm(KitResult& out, uint32_t ruleId, const std::vector<uint32_t>& ids,
                      uint32_t valid = 1) {
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = valid;
        auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        rule->byte_size = sizeof *rule, rule->rule_id = ruleId;
        a->rule = rule;
        for (uint32_t id : ids) {
            if (a->obj_nr >= ZVIVS_ALERT_OBJ_MAX) break;
            for (zvivs_pub_obj_info_t& o : out.objects())
                if (o.id == id) {
                    a->obj_info[a->obj_nr++] = &o;
                    break;
                }
        }
    }
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON*) {
    return std::make_unique<IlbPlugin>();
}

}  // namespace kv::algkit

// {count, then per rule: rule id, region type, enable, region size, point count, point 0 (x, y),
// point 2, function size, type, rule id, enable, sensitivity, first and repeat alarm time, number
// of object types, the first object type}; the number of words.
extern "C" __attribute__((visibility("default"))) int KVILB_rules(uint32_t* out, int cap) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const int n = static_cast<int>(kv::algkit::g_rules.size());
    for (int i = 0; i < n && i < cap; ++i) out[i] = kv::algkit::g_rules[static_cast<size_t>(i)];
    return n;
}

// The camera ids of the last rule set, or-ed together (0: every rule is of camera 0).
extern "C" __attribute__((visibility("default"))) uint32_t KVILB_ruleCameraIds() {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    return kv::algkit::g_ruleCameraIds;
}
