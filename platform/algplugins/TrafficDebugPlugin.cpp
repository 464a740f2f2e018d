// Stand-in of the traffic plug-ins ("libzvivs_sdk_traffic_debug.so" for road events; the parking
// tests load it under the name of the vehicle plug-in too). Its configuration is the JSON file
// that "IVS_CFG_FILE" names when the handle is created (the traffic workflows pass no other
// path); it scripts by the count of images analysed, which does not depend on frames a host
// drops:
//   {"byIndex": [{"from": 0, "to": 40, "dx": 0, "objects": [...], "alarms": [...]}]}
// An object: {"id": 5, "class": 2, "sub": 0, "rect": [l, t, r, b], "state": 2, "conf": 90,
//   "plate": {"rect": [..], "text": "AB123", "ext": "", "type": 1, "color": 2, "conf": 80,
//             "country": "CHN"},
//   "vehicle": {"type": 3, "logo": 7, "series": 1, "year": 2020, "color": 4, "plate": {..}}}
// "visibility": 60 adds a visibility entry (road events' fog) to the result's scene information.
// "dx" moves every box of the entry by dx x (index - from) to the right. An alarm: {"rule": 1,
// "func": 9, "value": 0, "objects": [{"id": 5, "type": 1, "rect": [..]}]}.
// KVTRF_env reports the "IVS_CFG_FILE" each handle saw; KVTRF_commands the commands received.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "platform/algplugins/zvivs_traffic.h"

#define KV_TRF_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

std::mutex g_lock;
std::vector<std::string> g_envs;
std::vector<std::array<uint32_t, 4>> g_cmds;  // {code, word 8, word 12, byte size}

void copyField(char* dst, size_t room, const std::string& s) {
    std::memcpy(dst, s.data(), s.size() < room ? s.size() : room);  // may fill the field whole
}

void fillPlate(zvtrf_plate_attr_t* p, const cJSON* j, int16_t dx) {
    p->byte_size = sizeof *p;
    p->attrType = ZVIVS_OBJ_ATTR_PLATE;
    kitRect(cJSON_GetObjectItemCaseSensitive(j, "rect"), p->rect);
    p->rect[0] = static_cast<int16_t>(p->rect[0] + dx);
    p->rect[2] = static_cast<int16_t>(p->rect[2] + dx);
    p->plate_type = static_cast<uint32_t>(kitInt(j, "type", 1));
    p->plate_color = static_cast<uint32_t>(kitInt(j, "color", 1));
    p->confidence = static_cast<uint32_t>(kitInt(j, "conf", 90));
    copyField(p->country, 3, kitText(j, "country", "CHN"));
    copyField(p->text, sizeof p->text, kitText(j, "text", ""));
    copyField(p->text_ext, sizeof p->text_ext, kitText(j, "ext", ""));
}

class TrafficPlugin : public KitPlugin {
public:
    explicit TrafficPlugin(cJSON* cfg) : m_cfg(cfg) {}
    ~TrafficPlugin() override { cJSON_Delete(m_cfg); }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& c) override {
        uint32_t w8 = 0, w12 = 0;
        std::memcpy(&w8, c.payload, 4);
        std::memcpy(&w12, c.payload + 4, 4);
        if (c.head.type == 0x2027)
            std::fprintf(stderr, "traffic stand-in: 0x2027 area %u\n", static_cast<unsigned>(w8));
        std::lock_guard<std::mutex> l(g_lock);
        g_cmds.push_back({c.head.type, w8, w12, c.head.byte_size});
        return 0;
    }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        out.reserveObjects(512);
        const cJSON* e = nullptr;
        const int64_t idx = static_cast<int64_t>(frame.index);
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(m_cfg, "byIndex")) {
            const int64_t from = kitInt(e, "from", -1);
            if (idx >= from && idx <= kitInt(e, "to", -1))
                apply(out, e, static_cast<int16_t>(kitInt(e, "dx", 0) * (idx - from)));
        }
    }

private:
    static void apply(KitResult& out, const cJSON* entry, int16_t dx) {
        const cJSON* o = nullptr;
        cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(entry, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(o, "rect"), r);
            r[0] = static_cast<int16_t>(r[0] + dx);
            r[2] = static_cast<int16_t>(r[2] + dx);
            zvivs_pub_obj_info_t* obj =
                out.addObject(static_cast<uint32_t>(kitInt(o, "id", 1)),
                              static_cast<uint32_t>(kitInt(o, "class", ZVTRF_CLASS_VEHICLE)), r,
                              static_cast<uint32_t>(kitInt(o, "state", 2)));
            if (obj == nullptr) return;
            obj->conf = static_cast<int32_t>(kitInt(o, "conf", 90));
            obj->sub_type = static_cast<int32_t>(kitInt(o, "sub", 0));
            if (const cJSON* p = cJSON_GetObjectItemCaseSensitive(o, "plate"))
                fillPlate(static_cast<zvtrf_plate_attr_t*>(
                              out.addAttr(obj, ZVIVS_OBJ_ATTR_PLATE, sizeof(zvtrf_plate_attr_t))),
                          p, dx);
            if (const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, "vehicle")) {
                auto* a = static_cast<zvtrf_vehicle_attr_t*>(
                    out.addAttr(obj, ZVIVS_OBJ_ATTR_VEHICLE, sizeof(zvtrf_vehicle_attr_t)));
                a->vehicle_type = static_cast<uint32_t>(kitInt(v, "type", 0));
                a->logo = static_cast<uint32_t>(kitInt(v, "logo", 0));
                a->series = static_cast<uint32_t>(kitInt(v, "series", 0));
                a->year = static_cast<uint32_t>(kitInt(v, "year", 0));
                a->color = static_cast<uint32_t>(kitInt(v, "color", 0));
                if (const cJSON* p = cJSON_GetObjectItemCaseSensitive(v, "plate")) {
                    a->has_plate = 1;
                    fillPlate(&a->plate, p, dx);
                }
            }
        }
        if (const cJSON* v = cJSON_GetObjectItemCaseSensitive(entry, "visibility")) {
            auto* info = static_cast<zvivs_scene_info_t*>(out.addBlob(sizeof(zvivs_scene_info_t)));
            info->byte_size = sizeof *info;
            auto* vis = static_cast<zvtrf_visibility_t*>(out.addBlob(sizeof(zvtrf_visibility_t)));
            vis->byte_size = sizeof *vis;
            vis->type = ZVTRF_SCENE_VISIBILITY;
            vis->code = ZVTRF_VISIBILITY_CODE;
            vis->value = static_cast<int32_t>(v->valuedouble);
            info->entries[info->entry_nr++] = vis;
            out.rec.scene_info_ptr = info;
        }
        kitAddAlarms(out, cJSON_GetObjectItemCaseSensitive(entry, "alarms"), 1);
    }

    cJSON* m_cfg;
};

// The traffic plug-ins take the picture geometry ahead of the frames (the kit has no such slot).
int32_t updateVideoInfo(zvivs_common_interface_t*, void* video) {
    return video != nullptr ? 0 : -2;
}

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& handle, const cJSON*) {
    handle.table.common.UpdateVideoInfo = updateVideoInfo;
    const char* env = std::getenv("IVS_CFG_FILE");
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_envs.emplace_back(env != nullptr ? env : "");
    }
    cJSON* cfg = env != nullptr && env[0] != '\0' ? kitReadJson(env) : nullptr;
    return std::make_unique<TrafficPlugin>(cfg != nullptr ? cfg : cJSON_CreateObject());
}

}  // namespace kv::algkit

using namespace kv::algkit;

// The "IVS_CFG_FILE" of the i-th handle created (0 from the first), "" past the end; the count.
KV_TRF_EXPORT int KVTRF_env(int i, char* out, int cap) {
    std::lock_guard<std::mutex> l(g_lock);
    const std::string s =
        i >= 0 && static_cast<size_t>(i) < g_envs.size() ? g_envs[static_cast<size_t>(i)] : "";
    if (out != nullptr && cap > 0) std::snprintf(out, static_cast<size_t>(cap), "%s", s.c_str());
    return static_cast<int>(g_envs.size());
}

// Copies up to max commands as {code, word 8, word 12, byte size} and clears them; the total.
KV_TRF_EXPORT int KVTRF_commands(uint32_t (*out)[4], int max) {
    std::lock_guard<std::mutex> l(g_lock);
    const int n = static_cast<int>(g_cmds.size());
    for (int i = 0; i < n && i < max; ++i)
        std::memcpy(out[i], g_cmds[static_cast<size_t>(i)].data(), 16);
    g_cmds.clear();
    return n;
}
