// Stand-in of the stereo people-counting plug-in "libai_sdk_stereopc_debug.so". A frame's script
// entry (by frame sequence, or "from"/"to") lists the persons and the rule events:
// {"seq": n, "objects": [{"id": 5, "type": 1, "subType": 2, "state": 2, "rect": [l, t, r, b],
//   "attr": {"op": 1, "value": 3, "ms": 1500, "ts": 99}}],
//  "events": [{"rule": 1, "flag": 1, "objects": [5, 6], "long": false}],
//  "persons": {"rule": 2, "count": 80}}
// Event objects name persons of the frame by id (up to 10 in the short list, any number in the
// long one). "persons" adds an event of `count` new persons (long list). Without an entry the
// scene's bright boxes are persons (sub type 2) and no event is raised.
#include <cstring>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

int32_t sUpdateVideoInfo(zvivs_common_interface_t*, void*) {
    return 0;
}
int32_t sUpdateSceneInfo(zvivs_common_interface_t*, void*) {
    return 0;
}

class PcPlugin : public KitPlugin {
public:
    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        const cJSON* s = frame.script;
        out.reserveObjects(2048);
        if (s == nullptr) {
            for (const KitBox& b : frame.boxes) {
                zvivs_pub_obj_info_t* o = out.addObject(b.id, 1, b.rect, b.state);
                if (o != nullptr) o->sub_type = 2;
            }
            return;
        }
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            zvivs_pub_obj_info_t* o = out.addObject(static_cast<uint32_t>(kitInt(e, "id", 1)),
                                                    static_cast<uint32_t>(kitInt(e, "type", 1)), r,
                                                    static_cast<uint32_t>(kitInt(e, "state", 2)));
            if (o == nullptr) continue;
            o->sub_type = static_cast<int32_t>(kitInt(e, "subType", 2));
            if (const cJSON* a = cJSON_GetObjectItemCaseSensitive(e, "attr")) {
                auto* rec = static_cast<uint8_t*>(out.addAttr(o, 37, 128));
                const uint32_t w[3] = {static_cast<uint32_t>(kitInt(a, "value", 0)),
                                       static_cast<uint32_t>(kitInt(a, "op", 1)),
                                       static_cast<uint32_t>(kitInt(a, "ms", 0))};
                const uint64_t ts = static_cast<uint64_t>(kitInt(a, "ts", 0));
                std::memcpy(rec + 8, &w[0], 4);
                std::memcpy(rec + 20, &w[1], 4);
                std::memcpy(rec + 24, &w[2], 4);
                std::memcpy(rec + 32, &ts, 8);
            }
        }
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "events")) {
            std::vector<zvivs_pub_obj_info_t*> objs;
            const cJSON* id = nullptr;
            cJSON_ArrayForEach(id, cJSON_GetObjectItemCaseSensitive(e, "objects")) {
                for (zvivs_pub_obj_info_t& o : out.objects())
                    if (cJSON_IsNumber(id) && o.id == static_cast<uint32_t>(id->valuedouble))
                        objs.push_back(&o);
            }
            event(out, e, static_cast<uint32_t>(kitInt(e, "rule", 1)), objs,
                  kitInt(e, "long", 0) != 0);
        }
        if (const cJSON* p = cJSON_GetObjectItemCaseSensitive(s, "persons")) {
            std::vector<zvivs_pub_obj_info_t*> objs;
            const int64_t n = kitInt(p, "count", 0);
            for (int64_t i = 0; i < n; ++i) {
                auto* o =
                    static_cast<zvivs_pub_obj_info_t*>(out.addBlob(sizeof(zvivs_pub_obj_info_t)));
                o->byte_size = sizeof *o;
                o->id = static_cast<uint32_t>(kitInt(p, "firstId", 1000) + i);
                o->state = 1;
                o->rect[0] = static_cast<int16_t>(i % 100), o->rect[1] = 10,
                o->rect[2] = static_cast<int16_t>(i % 100 + 5), o->rect[3] = 20;
                objs.push_back(o);
            }
            event(out, p, static_cast<uint32_t>(kitInt(p, "rule", 1)), objs, true);
        }
    }

private:
    static void event(KitResult& out, const cJSON* spec, uint32_t ruleId,
                      const std::vector<zvivs_pub_obj_info_t*>& objs, bool longList) {
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = 1;
        auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        rule->byte_size = sizeof *rule, rule->rule_id = ruleId;
        a->rule = rule;
        auto* fn = static_cast<uint8_t*>(out.addBlob(256));
        const uint32_t flag = static_cast<uint32_t>(kitInt(spec, "flag", 0)), algType = 1;
        std::memcpy(fn + 4, &algType, 4);
        std::memcpy(fn + 8, &flag, 4);
        a->function_nr = 1;
        a->function_info_ptr[0] = fn;
        if (longList) {
            auto** list =
                static_cast<zvivs_pub_obj_info_t**>(out.addBlob(sizeof(void*) * (objs.size() + 1)));
            for (size_t i = 0; i < objs.size(); ++i) list[i] = objs[i];
            a->obj_nr_ext = static_cast<int32_t>(objs.size());
            a->obj_info_ext = list;
        } else {
            for (size_t i = 0; i < objs.size() && i < ZVIVS_ALERT_OBJ_MAX; ++i)
                a->obj_info[a->obj_nr++] = objs[i];
        }
    }
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& h, const cJSON*) {
    h.table.common.UpdateVideoInfo = sUpdateVideoInfo;
    h.table.common.UpdateSceneInfo = sUpdateSceneInfo;
    return std::make_unique<PcPlugin>();
}

}  // namespace kv::algkit
