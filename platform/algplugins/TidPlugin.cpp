// Stand-in of the traffic-incident plug-in "libzvivs_sdk_tid_debug.so": it records the frame rate
// each image announces (KVTID_fps) and reports per analysed image what its configuration scripts:
//   "byIndex": [{"from": 0, "to": 9, "objects": [{"id", "type", "subType", "rect", "state"}],
//                "alerts": [{"rule": 3, "status": 0, "objects": [...], "flow": {"lane": 1,
//                "vehicleNum": 4}, "alarm": 1, "conf": 0, "objNr": n}]}]
// ("conf" is the extra record's word at byte 28; "objNr" announces fewer objects than it lists,
// the others left in the alert's table behind the count).
// It keeps a digest of the lanes and rules it was last given (KVTID_configDigest), and, with
// "boxes", what the picture shows: every bright box of the scene is an object of that
// type and sub-type, and a box seen in "after" analysed images raises one alert of the rule:
//   "boxes": {"type": 110, "subType": 1, "rule": 1, "after": 3}
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#define KV_TID_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

std::mutex g_lock;
std::vector<int32_t> g_fps;
uint64_t g_sceneDigest, g_ruleDigest;

uint64_t fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

class TidPlugin : public KitPlugin {
public:
    explicit TidPlugin(const cJSON* config)
        : m_byIndex(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "byIndex"), 1)),
          m_boxes(cJSON_GetObjectItemCaseSensitive(config, "boxes") != nullptr) {
        const cJSON* b = cJSON_GetObjectItemCaseSensitive(config, "boxes");
        m_boxType = static_cast<uint32_t>(kitInt(b, "type", 110));
        m_boxSubType = static_cast<int32_t>(kitInt(b, "subType", 0));
        m_boxRule = static_cast<uint32_t>(kitInt(b, "rule", 1));
        m_boxAfter = static_cast<uint32_t>(kitInt(b, "after", 1));
    }
    ~TidPlugin() override { cJSON_Delete(m_byIndex); }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        {
            std::lock_guard<std::mutex> l(g_lock);
            if (g_fps.size() < 100000) g_fps.push_back(frame.image->fps);
        }
        out.reserveObjects(256);
        if (m_boxes) sceneBoxes(frame, out);
        const cJSON* e = nullptr;
        const int64_t idx = static_cast<int64_t>(frame.index);
        cJSON_ArrayForEach(e, m_byIndex) {
            if (idx < kitInt(e, "from", -1) || idx > kitInt(e, "to", -1)) continue;
            const cJSON* o = nullptr;
            cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(e, "objects")) object(out, o);
            const cJSON* a = nullptr;
            cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(e, "alerts")) {
                zvivs_alert_info_t* al = out.addAlert();
                al->alarm = static_cast<decltype(al->alarm)>(kitInt(a, "alarm", 1));
                auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
                rule->rule_id = static_cast<uint32_t>(kitInt(a, "rule", 1));
                al->rule = rule;
                const uint32_t status = static_cast<uint32_t>(kitInt(a, "status", 0));
                std::memcpy(reinterpret_cast<uint8_t*>(al) + 200, &status, 4);
                const cJSON* flow = cJSON_GetObjectItemCaseSensitive(a, "flow");
                auto* extra = static_cast<uint8_t*>(out.addBlob(128));
                if (flow != nullptr) {
                    const uint32_t v[3] = {0x90001, static_cast<uint32_t>(kitInt(flow, "lane", 1)),
                                           static_cast<uint32_t>(kitInt(flow, "vehicleNum", 0))};
                    std::memcpy(extra + 4, &v[0], 4);
                    std::memcpy(extra + 24, &v[1], 4);
                    std::memcpy(extra + 36, &v[2], 4);
                }
                const int32_t conf = static_cast<int32_t>(kitInt(a, "conf", 0));
                std::memcpy(extra + 28, &conf, 4);
                al->function_nr = 1;
                al->function_info_ptr[0] = extra;
                const cJSON* ob = nullptr;
                cJSON_ArrayForEach(ob, cJSON_GetObjectItemCaseSensitive(a, "objects")) {
                    if (al->obj_nr >= ZVIVS_ALERT_OBJ_MAX) break;
                    zvivs_pub_obj_info_t* p = object(out, ob);
                    if (p != nullptr) al->obj_info[al->obj_nr++] = p;
                }
                const int64_t announced = kitInt(a, "objNr", al->obj_nr);
                if (announced >= 0 && announced < al->obj_nr)
                    al->obj_nr = static_cast<decltype(al->obj_nr)>(announced);
            }
        }
    }

private:
    void sceneBoxes(const KitFrame& frame, KitResult& out) {
        for (const KitBox& b : frame.boxes) {
            zvivs_pub_obj_info_t* p = out.addObject(b.id, m_boxType, b.rect, b.state);
            if (p == nullptr) break;
            p->sub_type = m_boxSubType;
            if (b.state == 3) {
                m_seen.erase(b.id);
                continue;
            }
            if (++m_seen[b.id] != m_boxAfter) continue;
            zvivs_alert_info_t* al = out.addAlert();
            al->alarm = 1;
            auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
            rule->rule_id = m_boxRule;
            al->rule = rule;
            al->function_nr = 1;
            al->function_info_ptr[0] = out.addBlob(128);
            al->obj_nr = 1;
            al->obj_info[0] = p;
        }
    }

    static zvivs_pub_obj_info_t* object(KitResult& out, const cJSON* o) {
        int16_t r[4] = {100, 100, 200, 200};
        kitRect(cJSON_GetObjectItemCaseSensitive(o, "rect"), r);
        zvivs_pub_obj_info_t* p = out.addObject(static_cast<uint32_t>(kitInt(o, "id", 1)),
                                                static_cast<uint32_t>(kitInt(o, "type", 2)), r,
                                                static_cast<uint32_t>(kitInt(o, "state", 2)));
        if (p != nullptr) p->sub_type = static_cast<int32_t>(kitInt(o, "subType", 0));
        return p;
    }
    // The rules' identities, regions and 256-byte detail records, no pointers.
    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        uint64_t d = fnv(&count, sizeof count);
        for (int32_t i = 0; i < count; ++i) {
            const zvivs_rule_cfg_t& r = rules[i];
            const uint32_t w[3] = {r.rule_id, r.base_type, r.rule_en};
            d = fnv(w, sizeof w, d);
            if (r.base_info != nullptr) d = fnv(r.base_info, sizeof(zvivs_alert_region_info_t), d);
            if (r.function_info_ptr[0] != nullptr) d = fnv(r.function_info_ptr[0], 256, d);
        }
        std::lock_guard<std::mutex> l(g_lock);
        g_ruleDigest = d;
        return 0;
    }
    cJSON* m_byIndex;
    bool m_boxes;
    uint32_t m_boxType, m_boxRule, m_boxAfter;
    int32_t m_boxSubType;
    std::map<uint32_t, uint32_t> m_seen;  // box id -> analysed images it was in
};

}  // namespace

// The scene record's 576 bytes but its lane pointer (at 456), and the 2224-byte lane record.
int32_t sUpdateScene(zvivs_common_interface_t* ci, void* scene) {
    if (scene == nullptr) return -2;
    // The common interface sits 8 bytes into the handle, whose object is the kit's handle.
    const auto* handle = reinterpret_cast<const ivs_handle_t*>(reinterpret_cast<uint8_t*>(ci) - 8);
    if (int f = static_cast<const KitHandle*>(handle->obj)->failOf("UpdateSceneInfo")) return f;
    const auto* s = static_cast<const uint8_t*>(scene);
    const uint8_t* lanes;
    std::memcpy(&lanes, s + 456, sizeof lanes);
    uint64_t d = fnv(s + 464, 576 - 464, fnv(s, 456));
    if (lanes != nullptr) d = fnv(lanes, 2224, d);
    std::lock_guard<std::mutex> l(g_lock);
    g_sceneDigest = d;
    return 0;
}

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& h, const cJSON* config) {
    h.table.common.UpdateSceneInfo = sUpdateScene;  // the lanes: accepted, not analysed
    return std::make_unique<TidPlugin>(config);
}

}  // namespace kv::algkit

// The frame rates x 100 the analysed images announced, in order; returns the count.
KV_TID_EXPORT int KVTID_fps(int32_t* out, int max) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    int n = 0;
    for (int32_t v : kv::algkit::g_fps) {
        if (n >= max) break;
        out[n++] = v;
    }
    return n;
}

// The digests of the last scene and rules given: out[0] scene, out[1] rules.
KV_TID_EXPORT void KVTID_configDigest(uint64_t* out) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    out[0] = kv::algkit::g_sceneDigest, out[1] = kv::algkit::g_ruleDigest;
}
