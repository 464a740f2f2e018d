// Stand-in of the illegal-building plug-in "libzvivs_sdk_icity_illegal_building_debug.so". A
// frame's script entry (by frame sequence or "from"/"to") lists objects with their states (1 new,
// 2 update, 3 remove) and alarms naming them by id:
// {"from": 3, "to": 3, "objects": [{"id": 5, "type": 31, "subType": 1, "state": 1, "rect": [..]}],
//  "many": {"first": 100, "count": 40, "type": 31, "state": 2},
//  "alarms": [{"rule": 7, "objects": [5, 100, 101]}]}
// An alarm lists at most 10 objects; "manyAlarms": {"rule": 7} adds one alarm per 10 of "many".
#include <cstring>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

class IlbPlugin : public KitPlugin {
public:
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
            alarm(out, static_cast<uint32_t>(kitInt(e, "rule", 1)), ids);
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
    static void alarm(KitResult& out, uint32_t ruleId, const std::vector<uint32_t>& ids) {
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = 1;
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
