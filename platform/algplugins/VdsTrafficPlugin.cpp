// Stand-in of the vehicle-gate and electronic-police traffic plug-in, built twice from this source:
// "libzvivs_sdk_vds_traffic.so" and "libzvivs_sdk_vds_traffic_overseas.so". A host creates a main
// handle (capability word 676 = 256) that detects and judges, and an extension handle (64) that
// recognises the attributes of the one object the per-frame configuration names. The
// configuration is the JSON file "IVS_CFG_FILE" names when a handle is created:
//   {"byIndex": [{"from": 0, "to": 9, "dy": 0, "objects": [...], "alerts": [...], "flow": [...]}],
//    "recog": {"vehicleType": 15, "special": 0, "colour": 3, "logo": 7, "belt": 0, "beltValid": 1,
//              "posture": 2, "nonMotor": 0, "riders": 0, "missEvery": 0, "missSeed": 0,
//              "delayMs": 0}}
// Main handle, per analysed image index: an object {"id", "type", "rect", "state", "box": [l, t, r,
// b] (kind 58), "plate53": true, "vehicle": {"id", "type", "conf", "speed", "centre": [x, y, hw,
// hh], "plate": [x, y, hw, hh], "plateType", "plateColour", "plateConf", "text", "long",
// "country"}} ("dy" moves every box down by dy x (index - from)); an alert {"rule", "picture",
// "objects": [ids of the entry's objects, or {"id", "type", "rect"}]}; a lane of "flow" {"speed",
// "vehicle", "timeDist", "has", "occ", "queue", "space"} (kind 34 on a scene object). The
// extension handle answers one object of the asked type and rectangle with kind 51 (or 52 for a
// non-motor vehicle); "missEvery" n answers nothing for about one image in n; "delayMs" slows it.
// "fail": {"UpdateVideoInfo/<width>": code} refuses the video information of that width,
// {"UpdateSceneInfo/<lane count>": code} a scene of that many lanes, {"UpdateAlgorithmInfo/<type>/
// <first payload word>[/<second payload word>]": code} that command, {"UpdateRuleInfo/<count>":
// code} a rule set of that size and {"Debug": code} every debug command. KVVDS_env reports each
// handle's "IVS_CFG_FILE" and role; KVVDS_commands the commands received; KVVDS_record the bytes of
// the last record of a command code (the scene as 0x5CE0, the video information as 0x71D0), and
// KVVDS_rules the last rule set with the region and function records each rule leads to, so that
// a test sees every field the host put in them; KVVDS_forget drops both.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "platform/algplugins/zvivs_vds_traffic.h"
#include "shared/vds/zvivs_vds_rule_info.h"

#define KV_VDS_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

std::mutex g_lock;
// The create fields each handle was made with: the capability words at 672, 676, 680, 688, 692.
std::vector<std::array<uint32_t, 5>> g_caps;
std::vector<std::pair<std::string, int>> g_envs;     // {IVS_CFG_FILE, 1 main / 2 extension}
std::vector<std::array<uint32_t, 4>> g_cmds;         // {code, word 8, word 12, byte size}
std::map<uint32_t, std::vector<uint8_t>> g_records;  // the last record of each code, whole
// The last rule set: per rule its record (addresses cleared), region record and function record.
constexpr size_t kRuleBytes = 224, kRegionBytes = 72, kFuncBytes = 256;
constexpr size_t kRuleCopy = kRuleBytes + kRegionBytes + kFuncBytes;
constexpr uint32_t kRecordMax = 4096;  // no record of this contract is larger
// Kept beside the command records: the last picture record each kind of handle took.
constexpr uint32_t kPictureMain = 0x9A00, kPictureExt = 0x9A01;
std::vector<uint8_t> g_rules;
int g_ruleCount = -1;  // -1: no rule set since the last forget

void put32(void* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void put16(void* p, int64_t v) {
    const auto x = static_cast<int16_t>(v);
    std::memcpy(p, &x, 2);
}
void putPtr(void* p, const void* v) {
    std::memcpy(p, &v, sizeof v);
}
uint32_t get32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
const uint8_t* getPtr(const void* p) {
    const uint8_t* v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// A record that starts with its byte size: as many of its bytes as it says, at most cap.
void copySized(uint8_t* to, const void* from, size_t cap) {
    const size_t n = get32(from);
    std::memcpy(to, from, n < cap ? n : cap);
}
// Under g_lock.
void keep(uint32_t code, const void* rec, uint32_t bytes) {
    if (bytes > kRecordMax) bytes = kRecordMax;
    const auto* p = static_cast<const uint8_t*>(rec);
    g_records[code].assign(p, p + bytes);
}
void ints(const cJSON* arr, int64_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const cJSON* e = cJSON_GetArrayItem(arr, i);
        out[i] = cJSON_IsNumber(e) ? static_cast<int64_t>(e->valuedouble) : 0;
    }
}

struct Asked {
    int32_t type = -1;
    int16_t rect[4] = {0, 0, 0, 0};
};

class VdsTrafficPlugin : public KitPlugin {
public:
    VdsTrafficPlugin(cJSON* cfg, bool ext) : m_cfg(cfg), m_ext(ext) {}
    ~VdsTrafficPlugin() override { cJSON_Delete(m_cfg); }

    // The failure code this file's "fail" gives a step, or 0.
    int failOf(const std::string& step) const {
        return static_cast<int>(
            kitInt(cJSON_GetObjectItemCaseSensitive(m_cfg, "fail"), step.c_str(), 0));
    }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& c) override {
        uint32_t w8 = 0, w12 = 0;
        std::memcpy(&w8, c.payload, 4);
        std::memcpy(&w12, c.payload + 4, 4);
        if (c.head.type == 0x2027)
            std::fprintf(stderr, "vds traffic stand-in: 0x2027 area %u\n",
                         static_cast<unsigned>(w8));
        const std::string step =
            "UpdateAlgorithmInfo/" + std::to_string(c.head.type) + "/" + std::to_string(w8);
        if (int f = failOf(step)) return f;
        if (int f = failOf(step + "/" + std::to_string(w12))) return f;
        std::lock_guard<std::mutex> l(g_lock);
        g_cmds.push_back({c.head.type, w8, w12, c.head.byte_size});
        keep(c.head.type, &c, c.head.byte_size);
        return 0;
    }

    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        if (int f = failOf("UpdateRuleInfo/" + std::to_string(count))) return f;
        std::lock_guard<std::mutex> l(g_lock);
        g_ruleCount = count;
        g_rules.assign(kRuleCopy * static_cast<size_t>(count), 0);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* to = g_rules.data() + kRuleCopy * static_cast<size_t>(i);
            const zvivs_rule_cfg_t& r = rules[i];
            std::memcpy(to, &r, kRuleBytes);
            std::memset(to + offsetof(zvivs_rule_cfg_t, base_info), 0, sizeof r.base_info);
            std::memset(to + offsetof(zvivs_rule_cfg_t, function_info_ptr), 0,
                        sizeof r.function_info_ptr);
            std::memset(to + offsetof(zvivs_rule_cfg_t, function_info_ext), 0,
                        sizeof r.function_info_ext);
            if (r.base_info != nullptr) copySized(to + kRuleBytes, r.base_info, kRegionBytes);
            if (r.function_nr > 0 && r.function_info_ptr[0] != nullptr)
                copySized(to + kRuleBytes + kRegionBytes, r.function_info_ptr[0], kFuncBytes);
        }
        return 0;
    }

    void capture(KitHandle&, const zvivs_pic_v2_t& img, std::shared_ptr<void>& out) override {
        {
            std::lock_guard<std::mutex> l(g_lock);
            keep(m_ext ? kPictureExt : kPictureMain, &img, sizeof img);
        }
        if (!m_ext) return;
        auto a = std::make_shared<Asked>();
        const uint8_t* cfg = getPtr(reinterpret_cast<const uint8_t*>(&img) + 400);
        if (cfg != nullptr && get32(cfg + 32) == 1) {
            const uint8_t* b = getPtr(cfg + 24);
            if (b != nullptr && get32(b) == 1152) {
                a->type = static_cast<int32_t>(get32(b + 8));
                std::memcpy(a->rect, b + 12, 8);
            }
        }
        out = a;
    }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        out.reserveObjects(256);
        if (m_ext) {
            recognise(frame, out);
            return;
        }
        const cJSON* e = nullptr;
        const auto idx = static_cast<int64_t>(frame.index);
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(m_cfg, "byIndex")) {
            const int64_t from = kitInt(e, "from", -1);
            if (idx >= from && idx <= kitInt(e, "to", -1))
                apply(out, e, static_cast<int16_t>(kitInt(e, "dy", 0) * (idx - from)));
        }
    }

private:
    static void vehicleAttr(KitResult& out, zvivs_pub_obj_info_t* obj, const cJSON* v) {
        auto* a = static_cast<uint8_t*>(out.addAttr(obj, 4, ZVVT_VEHICLE_BYTES));
        put32(a + 12, static_cast<uint32_t>(kitInt(v, "id", obj->id)));
        int64_t c[4] = {}, p[4] = {};
        ints(cJSON_GetObjectItemCaseSensitive(v, "centre"), c, 4);
        ints(cJSON_GetObjectItemCaseSensitive(v, "plate"), p, 4);
        for (int k = 0; k < 4; ++k) {
            put16(a + 16 + 2 * k, c[k]);
            put16(a + 24 + 2 * k, p[k]);
        }
        put32(a + 32, static_cast<uint32_t>(kitInt(v, "plateType", 1)));
        put32(a + 36, static_cast<uint32_t>(kitInt(v, "plateColour", 2)));
        const std::string text = kitText(v, "text", "");
        if (kitInt(v, "long", 0) != 0)
            std::memcpy(a + 56, text.data(), text.size() < 64 ? text.size() : 64);
        else
            std::memcpy(a + 40, text.data(), text.size() < 16 ? text.size() : 16);
        put32(a + 136, static_cast<uint32_t>(kitInt(v, "speed", 0)));
        a[144] = static_cast<uint8_t>(kitInt(v, "plateConf", 90));
        const std::string country = kitText(v, "country", "CHN");
        std::memcpy(a + 145, country.data(), country.size() < 3 ? country.size() : 3);
        put32(a + 148, static_cast<uint32_t>(kitInt(v, "type", 1)));
        put32(a + 152, static_cast<uint32_t>(kitInt(v, "conf", 90)));
    }

    static void apply(KitResult& out, const cJSON* entry, int16_t dy) {
        std::vector<zvivs_pub_obj_info_t*> made;
        const cJSON* o = nullptr;
        cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(entry, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(o, "rect"), r);
            r[1] = static_cast<int16_t>(r[1] + dy);
            r[3] = static_cast<int16_t>(r[3] + dy);
            zvivs_pub_obj_info_t* obj =
                out.addObject(static_cast<uint32_t>(kitInt(o, "id", 1)),
                              static_cast<uint32_t>(kitInt(o, "type", 2)), r,
                              static_cast<uint32_t>(kitInt(o, "state", 2)));
            if (obj == nullptr) break;
            made.push_back(obj);
            if (const cJSON* b = cJSON_GetObjectItemCaseSensitive(o, "box")) {
                auto* a = static_cast<uint8_t*>(out.addAttr(obj, 58, ZVVT_VEHICLE_BOX_BYTES));
                int16_t bx[4] = {};
                kitRect(b, bx);
                std::memcpy(a + 16, bx, 8);
            }
            if (cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(o, "plate53")))
                out.addAttr(obj, 53, ZVVT_PLATE_BYTES);
            if (const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, "vehicle"))
                vehicleAttr(out, obj, v);
        }
        if (const cJSON* flow = cJSON_GetObjectItemCaseSensitive(entry, "flow")) {
            const int16_t whole[4] = {0, 0, 1023, 1023};
            zvivs_pub_obj_info_t* scene = out.addObject(0, 0, whole, 2);
            if (scene != nullptr) {
                auto* a = static_cast<uint8_t*>(
                    out.addAttr(scene, 34, ZVVT_LANE_FLOW_BYTES + ZVVT_LANE_ENTRY_BYTES * 6));
                uint32_t n = 0;
                const cJSON* l = nullptr;
                cJSON_ArrayForEach(l, flow) {
                    if (n >= 6) break;
                    uint8_t* x = a + ZVVT_LANE_FLOW_BYTES + ZVVT_LANE_ENTRY_BYTES * n++;
                    put32(x, static_cast<uint32_t>(kitInt(l, "speed", 0)));
                    put32(x + 20, static_cast<uint32_t>(kitInt(l, "vehicle", 0)));
                    put32(x + 24, static_cast<uint32_t>(kitInt(l, "timeDist", 0)));
                    put32(x + 28, static_cast<uint32_t>(kitInt(l, "has", 0)));
                    put32(x + 32, static_cast<uint32_t>(kitInt(l, "occ", 0)));
                    put32(x + 36, static_cast<uint32_t>(kitInt(l, "queue", 0)));
                    const auto sp = static_cast<float>(kitNum(l, "space", 0));
                    std::memcpy(x + 40, &sp, 4);
                }
                put32(a + 8, n);
            }
        }
        const cJSON* al = nullptr;
        cJSON_ArrayForEach(al, cJSON_GetObjectItemCaseSensitive(entry, "alerts")) {
            zvivs_alert_info_t* alert = out.addAlert();
            alert->alarm = 1;
            auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
            rule->byte_size = sizeof *rule;
            rule->rule_id = static_cast<uint32_t>(kitInt(al, "rule", 1));
            alert->rule = rule;
            alert->word176 = static_cast<uint32_t>(kitInt(al, "picture", 0));
            const cJSON* ob = nullptr;
            cJSON_ArrayForEach(ob, cJSON_GetObjectItemCaseSensitive(al, "objects")) {
                if (alert->obj_nr >= ZVIVS_ALERT_OBJ_MAX) break;
                zvivs_pub_obj_info_t* target = nullptr;
                if (cJSON_IsNumber(ob)) {
                    for (zvivs_pub_obj_info_t* m : made)
                        if (m->id == static_cast<uint32_t>(ob->valuedouble)) target = m;
                } else {
                    target = static_cast<zvivs_pub_obj_info_t*>(
                        out.addBlob(sizeof(zvivs_pub_obj_info_t)));
                    target->byte_size = sizeof *target;
                    target->id = static_cast<uint32_t>(kitInt(ob, "id", 1));
                    target->type = static_cast<int32_t>(kitInt(ob, "type", 2));
                    target->state = 2;
                    kitRect(cJSON_GetObjectItemCaseSensitive(ob, "rect"), target->rect);
                }
                if (target != nullptr) alert->obj_info[alert->obj_nr++] = target;
            }
        }
    }

    int debug(KitHandle&, int32_t, char**) override { return failOf("Debug"); }

    void recognise(const KitFrame& frame, KitResult& out) {
        const auto* a = static_cast<const Asked*>(frame.captured);
        if (a == nullptr || a->type < 0) return;
        const cJSON* r = cJSON_GetObjectItemCaseSensitive(m_cfg, "recog");
        const int64_t delay = kitInt(r, "delayMs", 0);
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const int64_t every = kitInt(r, "missEvery", 0);
        if (every > 0) {
            m_rand =
                m_rand * 1103515245u + 12345u + static_cast<uint32_t>(kitInt(r, "missSeed", 0));
            if ((m_rand >> 16) % static_cast<uint32_t>(every) == 0) return;
        }
        zvivs_pub_obj_info_t* obj = out.addObject(1, static_cast<uint32_t>(a->type), a->rect, 2);
        if (obj == nullptr) return;
        if (a->type == 17) {
            auto* n = static_cast<uint8_t*>(out.addAttr(obj, 52, ZVVT_RECOG_NONMOTOR_BYTES));
            put32(n + 64, static_cast<uint32_t>(kitInt(r, "nonMotor", 1)));
            put32(n + 112, static_cast<uint32_t>(kitInt(r, "riders", 0)));
            return;
        }
        auto* v = static_cast<uint8_t*>(out.addAttr(obj, 51, ZVVT_RECOG_VEHICLE_BYTES));
        uint32_t flags = static_cast<uint32_t>(kitInt(r, "flags", 0x20));
        if (kitInt(r, "beltValid", 1) != 0) flags |= 0x100;
        put32(v + 8, flags);
        auto* make = static_cast<uint8_t*>(out.addBlob(ZVVT_RECOG_MAKE_BYTES));
        put32(make + 12, static_cast<uint32_t>(kitInt(r, "logo", 0)));
        put32(make + 84, static_cast<uint32_t>(kitInt(r, "vehicleType", 1)));
        put32(make + 132, static_cast<uint32_t>(kitInt(r, "special", 0)));
        putPtr(v + 24, make);
        auto* colour = static_cast<uint8_t*>(out.addBlob(ZVVT_RECOG_COLOUR_BYTES));
        put32(colour + 8, static_cast<uint32_t>(kitInt(r, "colour", 0)));
        putPtr(v + 48, colour);
        auto* driver = static_cast<uint8_t*>(out.addBlob(ZVVT_RECOG_DRIVER_BYTES));
        std::memcpy(driver + 8, a->rect, 8);
        put32(driver + 16, static_cast<uint32_t>(kitInt(r, "belt", 1)));
        putPtr(v + 40, driver);
        put32(v + 76, static_cast<uint32_t>(kitInt(r, "posture", 2)));
    }

    cJSON* m_cfg;
    bool m_ext;
    uint32_t m_rand = 7;
};

// The scene and the video information, which the kit's table leaves empty: recorded as commands
// 0x5CE0 {lane count} and 0x71D0 {width, height}.
int32_t updateScene(zvivs_common_interface_t* ci, void* scene) {
    if (ci == nullptr || scene == nullptr) return -2;
    const auto* s = static_cast<const uint8_t*>(scene);
    auto* k = static_cast<KitHandle*>(
        reinterpret_cast<ivs_handle_t*>(reinterpret_cast<uint8_t*>(ci) - 8)->obj);
    const auto* plugin = static_cast<const VdsTrafficPlugin*>(k->plugin());
    if (int f = plugin != nullptr
                    ? plugin->failOf("UpdateSceneInfo/" + std::to_string(get32(s + 16)))
                    : 0)
        return f;
    std::lock_guard<std::mutex> l(g_lock);
    g_cmds.push_back({0x5CE0u, get32(s + 16), 0, get32(s)});
    keep(0x5CE0u, s, get32(s));
    return 0;
}
int32_t updateVideo(zvivs_common_interface_t* ci, void* video) {
    if (ci == nullptr || video == nullptr) return -2;
    const auto* v = static_cast<const uint8_t*>(video);
    // "fail": {"UpdateVideoInfo/288": code} refuses only a picture of that width, so that the
    // creation's own video information still goes through.
    auto* k = static_cast<KitHandle*>(
        reinterpret_cast<ivs_handle_t*>(reinterpret_cast<uint8_t*>(ci) - 8)->obj);
    const auto* plugin = static_cast<const VdsTrafficPlugin*>(k->plugin());
    if (int f =
            plugin != nullptr ? plugin->failOf("UpdateVideoInfo/" + std::to_string(get32(v))) : 0)
        return f;
    std::lock_guard<std::mutex> l(g_lock);
    g_cmds.push_back({0x71D0u, get32(v), get32(v + 4), 60});
    keep(0x71D0u, v, 60);
    return 0;
}

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& handle, const cJSON*) {
    handle.table.common.UpdateSceneInfo = updateScene;
    handle.table.common.UpdateVideoInfo = updateVideo;
    const char* env = std::getenv("IVS_CFG_FILE");
    const bool ext = handle.caps.scene_mask == 64;
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_envs.emplace_back(env != nullptr ? env : "", ext ? 2 : 1);
        std::array<uint32_t, 5> c{};
        const auto* caps = reinterpret_cast<const uint8_t*>(&handle.caps);
        const size_t at[5] = {672, 676, 680, 688, 692};
        for (size_t i = 0; i < 5; ++i) std::memcpy(&c[i], caps + at[i], 4);
        g_caps.push_back(c);
    }
    cJSON* cfg = env != nullptr && env[0] != '\0' ? kitReadJson(env) : nullptr;
    return std::make_unique<VdsTrafficPlugin>(cfg != nullptr ? cfg : cJSON_CreateObject(), ext);
}

}  // namespace kv::algkit

using namespace kv::algkit;

// The "IVS_CFG_FILE" the i-th handle saw (0 from the first) and its role (1 main, 2 extension;
// 0 past the end); returns the count of handles created.
KV_VDS_EXPORT int KVVDS_env(int i, char* out, int cap, int* role) {
    std::lock_guard<std::mutex> l(g_lock);
    const bool in = i >= 0 && static_cast<size_t>(i) < g_envs.size();
    if (out != nullptr && cap > 0)
        std::snprintf(out, static_cast<size_t>(cap), "%s",
                      in ? g_envs[static_cast<size_t>(i)].first.c_str() : "");
    if (role != nullptr) *role = in ? g_envs[static_cast<size_t>(i)].second : 0;
    return static_cast<int>(g_envs.size());
}

// The create fields of the i-th handle (0 from the first) as {672, 676, 680, 688, 692}; returns the
// count of handles created.
KV_VDS_EXPORT int KVVDS_caps(int i, uint32_t out[5]) {
    std::lock_guard<std::mutex> l(g_lock);
    if (out != nullptr && i >= 0 && static_cast<size_t>(i) < g_caps.size())
        std::memcpy(out, g_caps[static_cast<size_t>(i)].data(), 20);
    return static_cast<int>(g_caps.size());
}

// Copies up to max commands as {code, word 8, word 12, byte size} and clears them; the total.
KV_VDS_EXPORT int KVVDS_commands(uint32_t (*out)[4], int max) {
    std::lock_guard<std::mutex> l(g_lock);
    const int n = static_cast<int>(g_cmds.size());
    for (int i = 0; i < n && i < max; ++i)
        std::memcpy(out[i], g_cmds[static_cast<size_t>(i)].data(), 16);
    g_cmds.clear();
    return n;
}

// The last record of a command code (0x5CE0: the scene information; 0x9A00 and 0x9A01: the last
// picture record a main and an extension handle took) as it came, up to cap bytes into out; its
// byte count, 0 when none came since the last KVVDS_forget.
KV_VDS_EXPORT int KVVDS_record(uint32_t code, uint8_t* out, int cap) {
    std::lock_guard<std::mutex> l(g_lock);
    const auto it = g_records.find(code);
    if (it == g_records.end()) return 0;
    const size_t n = it->second.size();
    if (out != nullptr && cap > 0 && n > 0)
        std::memcpy(out, it->second.data(),
                    n < static_cast<size_t>(cap) ? n : static_cast<size_t>(cap));
    return static_cast<int>(n);
}

// The last rule set: up to max rules of 552 bytes each into out (the 224-byte rule record with its
// addresses cleared, the 72-byte region record and the 256-byte function record it led to); the
// rule count of that set, -1 when none came since the last KVVDS_forget.
KV_VDS_EXPORT int KVVDS_rules(uint8_t* out, int max) {
    std::lock_guard<std::mutex> l(g_lock);
    const int n = g_ruleCount;
    for (int i = 0; out != nullptr && i < n && i < max; ++i)
        std::memcpy(out + kRuleCopy * static_cast<size_t>(i),
                    g_rules.data() + kRuleCopy * static_cast<size_t>(i), kRuleCopy);
    return n;
}

// Drops the kept records and rule set.
KV_VDS_EXPORT void KVVDS_forget(void) {
    std::lock_guard<std::mutex> l(g_lock);
    g_records.clear();
    g_rules.clear();
    g_ruleCount = -1;
}
