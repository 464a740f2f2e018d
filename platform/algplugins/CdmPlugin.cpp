// Stand-in of the CDM (crowd distribution map) plug-in, normal and vision-language variants
// (one library; the configuration file differs). Every bright box of the generated scene is an
// object; a frame's script entry replaces or adds objects and adds alarms and a heat map:
// {"seq": n, "replace": true, "objects": [{"rect": [l, t, r, b]}], "many": {"count": 10241},
//  "staff": {"value": 3.7, "rule": 4095, "rects": [[..]], "long": false},
//  "areas": [{"id": 7, "value": 40.6, "rects": [[..]], "long": true}],
//  "heat": {"w": 120, "h": 68, "fill": 9}}
// Alarm objects go in the short list (at most 10) or, with "long", the long list.
// On a frame without a script entry, as the real plug-in does, every area rule it was sent (region
// rules with the value-area function, sub type 12) is reported with its people count: the objects
// whose box centre lies inside the area, in the long list.
#include <cstring>
#include <mutex>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

struct CountArea {
    uint32_t id;
    KitPolygon points;
};

std::mutex g_staffLock;
float g_staffThreshold = -1.0f;  // the staff rule's first numeric threshold; -1 before any
uint32_t g_videoInfos = 0;       // video-information records (0x201F) since the library loaded
uint32_t g_cameraHeight = 0;     // the last camera height (0x2080); 0 before any
float g_umbrella = -1.0f;        // the last umbrella coefficient (0x2081); -1 before any
uint32_t g_ruleCameraIds = 0;    // the camera ids of the last rule set, or-ed together

class CdmPlugin : public KitPlugin {
public:
    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& info) override {
        std::lock_guard<std::mutex> l(g_staffLock);
        const auto* rec = reinterpret_cast<const uint8_t*>(&info);
        if (info.head.type == 0x201F) g_videoInfos++;
        if (info.head.type == 0x2080) std::memcpy(&g_cameraHeight, rec + 12, 4);
        if (info.head.type == 0x2081) std::memcpy(&g_umbrella, rec + 8, 4);
        return 0;
    }

    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        std::vector<CountArea> areas;
        uint32_t cameraIds = 0;
        for (int32_t i = 0; rules != nullptr && i < count; ++i) {
            cameraIds |= rules[i].camera_id;
            const auto* fn = static_cast<const uint8_t*>(rules[i].function_info_ptr[0]);
            const auto* region = static_cast<const uint8_t*>(rules[i].base_info);
            uint32_t sub = 0, n = 0;
            if (fn != nullptr) std::memcpy(&sub, fn + 168, 4);
            if (fn != nullptr && sub == 11) staffThreshold(fn);
            if (fn == nullptr || region == nullptr || rules[i].base_type != 1) continue;
            std::memcpy(&n, region + 4, 4);
            if (sub != 12 || n < 3 || n > 30) continue;
            areas.push_back({rules[i].rule_id, kitPolygon(region + 8, n)});
        }
        {
            std::lock_guard<std::mutex> l(g_staffLock);
            g_ruleCameraIds = cameraIds;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_areas = std::move(areas);
        return 0;
    }

    // The staff rule's threshold as the plug-in takes it: the first numeric alarm's float.
    static void staffThreshold(const uint8_t* fn) {
        int32_t nr = 0;
        const uint8_t* alarm = nullptr;
        std::memcpy(&nr, fn + 172, 4);
        std::memcpy(&alarm, fn + 176, sizeof alarm);
        if (nr < 1 || alarm == nullptr) return;
        std::lock_guard<std::mutex> l(g_staffLock);
        std::memcpy(&g_staffThreshold, alarm + 12, 4);
    }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        const cJSON* s = frame.script;
        const int64_t many = kitInt(cJSON_GetObjectItemCaseSensitive(s, "many"), "count", 0);
        out.reserveObjects(static_cast<size_t>(256 + (many > 0 ? many : 0)));
        if (kitInt(s, "replace", 0) == 0)
            for (const KitBox& b : frame.boxes) out.addObject(b.id, 1, b.rect, b.state);
        const cJSON* e = nullptr;
        uint32_t id = 1;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "objects")) {
            int16_t r[4] = {0, 0, 10, 10};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            out.addObject(id++, 1, r, 2);
        }
        for (int64_t i = 0; i < many; ++i) {
            const int16_t x = static_cast<int16_t>((i % 100) * 10),
                          y = static_cast<int16_t>(((i / 100) % 100) * 10);
            const int16_t r[4] = {x, y, static_cast<int16_t>(x + 10), static_cast<int16_t>(y + 10)};
            out.addObject(static_cast<uint32_t>(1000 + i), 1, r, 2);
        }
        if (const cJSON* st = cJSON_GetObjectItemCaseSensitive(s, "staff"))
            alarm(out, st, static_cast<uint32_t>(kitInt(st, "rule", 4095)), 11);
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "areas"))
            alarm(out, e, static_cast<uint32_t>(kitInt(e, "id", 1)), 12);
        if (s == nullptr) countAreas(frame, out);
        if (const cJSON* h = cJSON_GetObjectItemCaseSensitive(s, "heat")) {
            const int32_t w = static_cast<int32_t>(kitInt(h, "w", 8)),
                          hh = static_cast<int32_t>(kitInt(h, "h", 8));
            auto* si = static_cast<zvivs_scene_info_t*>(out.addBlob(sizeof(zvivs_scene_info_t)));
            auto* hm =
                static_cast<zvivs_scene_heatmap_t*>(out.addBlob(sizeof(zvivs_scene_heatmap_t)));
            const size_t bytes =
                static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(hh > 0 ? hh : 0);
            auto* map = static_cast<uint8_t*>(out.addBlob(bytes > 0 ? bytes : 1));
            std::memset(map, static_cast<int>(kitInt(h, "fill", 7)), bytes);
            hm->byte_size = sizeof *hm, hm->type = 1, hm->width = w, hm->height = hh,
            hm->image_ptr = map;
            si->byte_size = sizeof *si, si->entry_nr = 1, si->entries[0] = hm;
            out.rec.scene_info_ptr = si;
        }
    }

private:
    void countAreas(const KitFrame& frame, KitResult& out) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const CountArea& a : m_areas) {
            std::vector<const KitBox*> in;
            for (const KitBox& b : frame.boxes)
                if (b.state != 3 && kitCentreInside(a.points, b.rect)) in.push_back(&b);
            zvivs_alert_info_t* al = out.addAlert();
            al->alarm = 1;
            auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
            rule->byte_size = sizeof *rule, rule->rule_id = a.id;
            al->rule = rule;
            auto* fn = static_cast<uint8_t*>(out.addBlob(256));
            const int32_t sub = 12;
            const float value = static_cast<float>(in.size());
            std::memcpy(fn + 168, &sub, 4);
            std::memcpy(fn + 188, &value, 4);
            al->function_nr = 1;
            al->function_info_ptr[0] = fn;
            if (in.empty()) continue;
            auto** list =
                static_cast<zvivs_pub_obj_info_t**>(out.addBlob(sizeof(void*) * (in.size() + 1)));
            for (size_t i = 0; i < in.size(); ++i) {
                auto* o =
                    static_cast<zvivs_pub_obj_info_t*>(out.addBlob(sizeof(zvivs_pub_obj_info_t)));
                o->byte_size = sizeof *o;
                o->id = in[i]->id;
                o->type = 1;
                std::memcpy(o->rect, in[i]->rect, sizeof o->rect);
                list[i] = o;
            }
            al->obj_nr_ext = static_cast<int32_t>(in.size());
            al->obj_info_ext = list;
        }
    }

    std::mutex m_mutex;
    std::vector<CountArea> m_areas;

    static void alarm(KitResult& out, const cJSON* spec, uint32_t ruleId, int32_t sub) {
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = 1;
        auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        rule->byte_size = sizeof *rule, rule->rule_id = ruleId;
        a->rule = rule;
        auto* fn = static_cast<uint8_t*>(out.addBlob(256));
        const float value = static_cast<float>(kitNum(spec, "value", 0));
        std::memcpy(fn + 168, &sub, 4);
        std::memcpy(fn + 188, &value, 4);
        a->function_nr = 1;
        a->function_info_ptr[0] = fn;
        std::vector<zvivs_pub_obj_info_t*> objs;
        const cJSON* r = nullptr;
        cJSON_ArrayForEach(r, cJSON_GetObjectItemCaseSensitive(spec, "rects")) {
            auto* o = static_cast<zvivs_pub_obj_info_t*>(out.addBlob(sizeof(zvivs_pub_obj_info_t)));
            o->byte_size = sizeof *o;
            kitRect(r, o->rect);
            objs.push_back(o);
        }
        if (kitInt(spec, "long", 0) != 0) {
            auto** list =
                static_cast<zvivs_pub_obj_info_t**>(out.addBlob(sizeof(void*) * (objs.size() + 1)));
            for (size_t i = 0; i < objs.size(); ++i) list[i] = objs[i];
            a->obj_nr_ext = static_cast<int32_t>(objs.size());
            a->obj_info_ext = list;
        } else {
            a->obj_nr = static_cast<int32_t>(
                objs.size() < ZVIVS_ALERT_OBJ_MAX ? objs.size() : ZVIVS_ALERT_OBJ_MAX);
            for (int32_t i = 0; i < a->obj_nr; ++i) a->obj_info[i] = objs[static_cast<size_t>(i)];
        }
    }
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON*) {
    return std::make_unique<CdmPlugin>();
}

}  // namespace kv::algkit

// The first numeric threshold of the last staff rule (sub type 11) the plug-in was sent; -1 before
// any. For the tests of the threshold's road.
extern "C" __attribute__((visibility("default"))) float KVCDM_staffThreshold() {
    std::lock_guard<std::mutex> l(kv::algkit::g_staffLock);
    return kv::algkit::g_staffThreshold;
}

// The video-information records (0x201F) the plug-in was sent since its library was loaded.
extern "C" __attribute__((visibility("default"))) uint32_t KVCDM_videoInfos() {
    std::lock_guard<std::mutex> l(kv::algkit::g_staffLock);
    return kv::algkit::g_videoInfos;
}

// The last camera height (0x2080) and umbrella coefficient (0x2081) the plug-in was sent.
extern "C" __attribute__((visibility("default"))) uint32_t KVCDM_cameraHeight() {
    std::lock_guard<std::mutex> l(kv::algkit::g_staffLock);
    return kv::algkit::g_cameraHeight;
}
// The camera ids of the last rule set, or-ed together (0: every rule is of camera 0).
extern "C" __attribute__((visibility("default"))) uint32_t KVCDM_ruleCameraIds() {
    std::lock_guard<std::mutex> l(kv::algkit::g_staffLock);
    return kv::algkit::g_ruleCameraIds;
}
extern "C" __attribute__((visibility("default"))) float KVCDM_umbrella() {
    std::lock_guard<std::mutex> l(kv::algkit::g_staffLock);
    return kv::algkit::g_umbrella;
}
