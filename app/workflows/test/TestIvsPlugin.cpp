// An intrusion plug-in for the workflow tests, on the stand-in plug-in kit. Every bright box of
// the generated scene is an object (type "objType", default 1, sub type "objSubType"); each
// enabled rule raises an alert for the objects whose centre lies in its polygon (region kinds 1
// and 3) or crossed its line since the last frame (kind 0). Per-frame script entries may add
// objects ("objects", "replace"), alerts ("alerts") and a grid of "grid" objects. The version
// comes from the kit's "apiVersion". The plug-in refuses rules before the 0x2000 command.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

#define KV_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

struct RuleCopy {
    zvivs_rule_cfg_t cfg;
    zvivs_iaa_alert_fense_info_t region;
    uint8_t func[320];
};

struct Shared {
    std::mutex m;
    std::vector<uint32_t> ruleIds;     // of the last UpdateRuleInfo
    std::vector<RuleCopy> ruleCopies;  // the rules of the last UpdateRuleInfo that were taken
    int32_t ruleCount = -1;
    uint32_t ruleUpdates = 0;
    std::vector<uint32_t> commands;
    std::vector<uint32_t> commandWords;       // the word at payload byte 0 of each command
    std::vector<uint32_t> commandThirdWords;  // the word at payload byte 8 of each command
    std::vector<uint32_t> commandSizes;       // the byte size in each command's head
    uint32_t consoleSets = 0;
    std::string console;
    int32_t enable = -1;
    // A counter of the host's (its frame source's) read at the start of each disable, and what it
    // read at the last one.
    uint64_t (*disableProbe)() = nullptr;
    uint64_t atDisable = UINT64_MAX;
    void* convertFn = nullptr;  // the host's data-conversion callback (code 0x2039)
    void* convertUser = nullptr;
    // The region lists of the last region-filter command ({count, regions of 124 bytes} each,
    // detection then masks) and the staff record of the last calibration (1968 bytes).
    std::vector<uint8_t> filterLists;
    std::vector<uint8_t> staff;
    // Of the last image analysed: frame rate, pixel format and record size.
    int32_t imageWords[6] = {-1, -1, -1, -1, -1, 0};
    // Of the last image analysed, its per-frame configuration: record size, kind, the position
    // record's size, pan, tilt and field of view (all -1 without one).
    float positionWords[6] = {-1, -1, -1, -1, -1, -1};
    // Of the create record of the last handle: its alert maximum and sub-solution type.
    int64_t capsWords[2] = {-1, -1};
} g_shared;

bool inPolygon(int x, int y, const zvivs_point_t* p, uint32_t n) {
    bool in = false;
    for (uint32_t i = 0, j = n - 1; i < n; j = i++) {
        if (((p[i].y > y) != (p[j].y > y)) &&
            (x < (p[j].x - p[i].x) * static_cast<double>(y - p[i].y) / (p[j].y - p[i].y) + p[i].x))
            in = !in;
    }
    return in;
}

double side(int x, int y, const zvivs_point_t& a, const zvivs_point_t& b) {
    return static_cast<double>(b.x - a.x) * (y - a.y) - static_cast<double>(b.y - a.y) * (x - a.x);
}

class TestIvs : public KitPlugin {
public:
    explicit TestIvs(const cJSON* config)
        : m_type(static_cast<uint32_t>(kitInt(config, "objType", 1))),
          m_sub(static_cast<uint32_t>(kitInt(config, "objSubType", 0))),
          m_track(kitInt(config, "trackAttr", 1) != 0),
          m_disableMs(kitInt(config, "disableMs", 0)),
          m_staffAnswer(static_cast<uint32_t>(kitInt(config, "staffAnswer", 0))) {}

    // A disable that takes "disableMs" before the kit gives the frames back (a slow flush).
    void disabling(KitHandle&) override {
        {
            std::lock_guard<std::mutex> l(g_shared.m);
            if (g_shared.disableProbe != nullptr) g_shared.atDisable = g_shared.disableProbe();
        }
        if (m_disableMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_disableMs));
    }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& info) override {
        std::lock_guard<std::mutex> l(g_shared.m);
        if (info.head.type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT) m_inited = true;
        uint32_t w;
        std::memcpy(&w, info.payload, 4);
        g_shared.commands.push_back(info.head.type);
        g_shared.commandWords.push_back(w);
        std::memcpy(&w, info.payload + 8, 4);
        g_shared.commandThirdWords.push_back(w);
        g_shared.commandSizes.push_back(info.head.byte_size);
        if (info.head.type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TRANS_DATA_CALLBACK) {
            std::memcpy(&g_shared.convertFn, info.payload, sizeof(void*));
            std::memcpy(&g_shared.convertUser, info.payload + 8, sizeof(void*));
        }
        if (info.head.type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REGION_FILTER) {
            g_shared.filterLists.clear();
            for (size_t at : {size_t{0}, size_t{8}}) {
                const uint8_t* list = nullptr;
                std::memcpy(&list, info.payload + at, sizeof list);
                uint32_t n = 0;
                if (list != nullptr) std::memcpy(&n, list, 4);
                if (n > 10) n = 10;
                if (list != nullptr)
                    g_shared.filterLists.insert(g_shared.filterLists.end(), list,
                                                list + 4 + 124 * n);
            }
        }
        if (info.head.type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_CALIBRATE) {
            const uint8_t* staff = nullptr;
            std::memcpy(&staff, info.payload, sizeof staff);
            if (staff != nullptr) g_shared.staff.assign(staff, staff + 1968);
        }
        if (info.head.type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_TEST_CALIBRATE) {
            // 0 ("staffAnswer" not configured): the workflow computes the length itself.
            std::memcpy(info.payload + 12, &m_staffAnswer, 4);
        }
        return 0;
    }

    int updateRuleInfo(KitHandle& h, int32_t count, zvivs_rule_cfg_t* rules) override {
        if (!m_inited) return -1;
        std::lock_guard<std::mutex> l(m_lock);
        m_rules.clear();
        std::lock_guard<std::mutex> g(g_shared.m);
        g_shared.ruleIds.clear();
        g_shared.ruleCopies.clear();
        g_shared.ruleCount = count;
        g_shared.ruleUpdates++;
        for (int32_t i = 0; i < count; ++i) {
            const zvivs_rule_cfg_t& r = rules[i];
            g_shared.ruleIds.push_back(r.rule_id);
            if (r.base_type != 0 && r.base_type != 1 && r.base_type != 3 && r.base_type != 8)
                continue;
            if (r.function_nr == 0 || r.function_info_ptr[0] == nullptr || r.base_info == nullptr)
                continue;
            uint32_t type;
            std::memcpy(&type, static_cast<const uint8_t*>(r.function_info_ptr[0]) + 4, 4);
            if (type < 0x10000 || type > 0x1FFFF) continue;
            RuleCopy c{};
            c.cfg = r;
            // A line or region block is 160 bytes, a fence 268.
            std::memcpy(&c.region, r.base_info,
                        r.base_type == ZVIVS_RULE_TYPE_FENSE ? sizeof c.region
                                                             : sizeof(zvivs_alert_region_info_t));
            std::memcpy(c.func, r.function_info_ptr[0], sizeof c.func);
            m_rules.push_back(c);
            g_shared.ruleCopies.push_back(c);
        }
        (void)h;
        return 0;
    }

    // The per-frame configuration lives only during the hand-in: read it there.
    void capture(KitHandle&, const zvivs_pic_v2_t& im, std::shared_ptr<void>&) override {
        std::lock_guard<std::mutex> l(g_shared.m);
        for (float& v : g_shared.positionWords) v = -1;
        if (const auto* pfc = static_cast<const uint8_t*>(im.per_frame_cfg)) {
            uint32_t size = 0, kind = 0;
            std::memcpy(&size, pfc, 4);
            std::memcpy(&kind, pfc + 4, 4);
            g_shared.positionWords[0] = static_cast<float>(size);
            g_shared.positionWords[1] = static_cast<float>(kind);
            const uint8_t* ext = nullptr;
            std::memcpy(&ext, pfc + 72, sizeof ext);
            const uint8_t* pos = nullptr;
            if (ext != nullptr) std::memcpy(&pos, ext + 32, sizeof pos);
            if (pos != nullptr) {
                uint32_t posSize = 0;
                std::memcpy(&posSize, pos, 4);
                g_shared.positionWords[2] = static_cast<float>(posSize);
                std::memcpy(&g_shared.positionWords[3], pos + 8, 12);
            }
        }
    }

    void analyse(KitHandle& h, const KitFrame& frame, KitResult& out) override {
        {
            std::lock_guard<std::mutex> l(g_shared.m);
            g_shared.imageWords[0] = frame.image->fps;
            g_shared.imageWords[1] = static_cast<int32_t>(frame.image->color_space);
            g_shared.imageWords[2] = static_cast<int32_t>(frame.image->byte_size);
            // The second plane lies one plane (stride x height) after the first, by its
            // virtual address and, when the frame has one, by its physical address.
            const zvivs_pic_v2_t& im = *frame.image;
            const uintptr_t plane = static_cast<uintptr_t>(im.stride) * im.height;
            const auto v1 = reinterpret_cast<uintptr_t>(im.buffer_addr1.addr1);
            const auto v2 = reinterpret_cast<uintptr_t>(im.buffer_addr1.addr2);
            g_shared.imageWords[3] =
                v2 == v1 + plane && (im.buffer_addr2.addr1 == 0 ||
                                     im.buffer_addr2.addr2 == im.buffer_addr2.addr1 + plane)
                    ? 1
                    : 0;
            g_shared.imageWords[4] = static_cast<int32_t>(im.index);
            g_shared.imageWords[5] += 1;
        }
        out.reserveObjects(512);
        const cJSON* script = frame.script;
        std::vector<zvivs_pub_obj_info_t*> objs;
        if (kitInt(script, "replace", 0) == 0) {
            for (const KitBox& b : frame.boxes)
                objs.push_back(addObj(out, b.id, m_type, m_sub, b.rect, b.state, nullptr));
        }
        int64_t grid = kitInt(script, "grid", 0);
        for (int64_t i = 0; i < grid && i < 500; ++i) {
            int16_t r[4] = {static_cast<int16_t>(i % 25 * 40), static_cast<int16_t>(i / 25 * 40), 0,
                            0};
            r[2] = static_cast<int16_t>(r[0] + 30), r[3] = static_cast<int16_t>(r[1] + 30);
            objs.push_back(
                addObj(out, static_cast<uint32_t>(1000 + i), m_type, m_sub, r, 2, nullptr));
        }
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(script, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            objs.push_back(addObj(out, static_cast<uint32_t>(kitInt(e, "id", 1)),
                                  static_cast<uint32_t>(kitInt(e, "type", m_type)),
                                  static_cast<uint32_t>(kitInt(e, "sub", m_sub)), r,
                                  static_cast<uint32_t>(kitInt(e, "state", 2)), e));
        }
        std::lock_guard<std::mutex> l(m_lock);
        // Rules.
        for (RuleCopy& rc : m_rules) {
            if (!rc.cfg.rule_en) continue;
            uint32_t func, alarm;
            std::memcpy(&func, rc.func + 4, 4);
            std::memcpy(&alarm, rc.func + 16, 4);
            zvivs_alert_info_t* a = nullptr;
            for (zvivs_pub_obj_info_t* o : objs) {
                if (o == nullptr || o->state == 3) continue;
                int cx = (o->rect[0] + o->rect[2]) / 2, cy = (o->rect[1] + o->rect[3]) / 2;
                bool hit;
                if (rc.cfg.base_type == 0) {
                    auto last = m_centres.find(o->id);
                    hit = false;
                    for (uint32_t k = 0; last != m_centres.end() &&
                                         k + 1 < rc.region.above_line.point_num && k + 1 < 30;
                         ++k) {
                        const zvivs_point_t& p = rc.region.above_line.points[k];
                        const zvivs_point_t& q = rc.region.above_line.points[k + 1];
                        double s0 = side(last->second.first, last->second.second, p, q),
                               s1 = side(cx, cy, p, q);
                        if ((s0 < 0) != (s1 < 0) && s0 != 0) hit = true;
                    }
                } else {
                    const zvivs_polyline_t& pl = rc.region.above_line;
                    hit = pl.point_num >= 3 &&
                          inPolygon(cx, cy, pl.points, pl.point_num > 30 ? 30 : pl.point_num);
                }
                if (!hit) continue;
                if (a == nullptr) a = newAlert(out, &rc, func, alarm);
                if (a->obj_nr < ZVIVS_ALERT_OBJ_MAX) a->obj_info[a->obj_nr++] = o;
            }
        }
        m_centres.clear();
        for (zvivs_pub_obj_info_t* o : objs)
            if (o != nullptr)
                m_centres[o->id] = {(o->rect[0] + o->rect[2]) / 2, (o->rect[1] + o->rect[3]) / 2};
        // Scripted alerts.
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(script, "alerts")) {
            uint32_t ruleId = static_cast<uint32_t>(kitInt(e, "rule", 0));
            RuleCopy* rc = nullptr;
            for (RuleCopy& r : m_rules)
                if (r.cfg.rule_id == ruleId) rc = &r;
            uint32_t func = static_cast<uint32_t>(kitInt(e, "func", 0x10002)),
                     cause = static_cast<uint32_t>(kitInt(e, "cause", 0x20));
            int64_t repeat = kitInt(e, "repeat", 1);
            for (int64_t k = 0; k < repeat && k < 200; ++k) {
                zvivs_alert_info_t* a = newAlert(out, rc, func, cause);
                a->alarm = static_cast<uint32_t>(kitInt(e, "alarm", 1));
                if (rc == nullptr) a->rule = makeRule(out, ruleId);
                const cJSON* ids = cJSON_GetObjectItemCaseSensitive(e, "objs");
                const cJSON* id = nullptr;
                cJSON_ArrayForEach(id, ids) {
                    for (zvivs_pub_obj_info_t* o : objs)
                        if (o != nullptr && cJSON_IsNumber(id) &&
                            o->id == static_cast<uint32_t>(id->valuedouble) &&
                            a->obj_nr < ZVIVS_ALERT_OBJ_MAX)
                            a->obj_info[a->obj_nr++] = o;
                }
            }
        }
        // The tracked objects are the scene information.
        auto* si = static_cast<zvivs_scene_info_t*>(out.addBlob(sizeof(zvivs_scene_info_t)));
        auto* od = static_cast<zvivs_scene_od_t*>(out.addBlob(sizeof(zvivs_scene_od_t)));
        od->byte_size = sizeof *od;
        od->type = ZVIVS_SCENE_ENTRY_OD;
        od->obj_nr = static_cast<int32_t>(out.objects().size());
        od->objs = out.objects().empty() ? nullptr : out.objects().data();
        si->byte_size = sizeof *si;
        si->entry_nr = 1;
        si->entries[0] = od;
        out.rec.scene_info_ptr = si;
        out.rec.frame_id = static_cast<uint32_t>(frame.index);
        (void)h;
    }

private:
    zvivs_rule_cfg_t* makeRule(KitResult& out, uint32_t id) {
        auto* r = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        r->byte_size = sizeof *r;
        r->rule_id = id;
        return r;
    }

    zvivs_alert_info_t* newAlert(KitResult& out, RuleCopy* rc, uint32_t func, uint32_t cause) {
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = 1;
        a->rule = rc != nullptr ? &rc->cfg : nullptr;
        if (rc != nullptr) {
            // The alert's rule links its own copies, valid while the result lives.
            auto* r = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
            auto* g = static_cast<zvivs_iaa_alert_fense_info_t*>(
                out.addBlob(sizeof(zvivs_iaa_alert_fense_info_t)));
            auto* f = static_cast<uint8_t*>(out.addBlob(320));
            *r = rc->cfg, *g = rc->region;
            std::memcpy(f, rc->func, 320);
            r->base_info = g;
            r->function_nr = 1;
            r->function_info_ptr[0] = f;
            a->rule = r;
        }
        auto* fi = static_cast<zvivs_iaa_func_head_t*>(out.addBlob(sizeof(zvivs_iaa_func_head_t)));
        fi->byte_size = sizeof *fi;
        fi->func_type = func;
        fi->status = cause;
        a->function_nr = 1;
        a->function_info_ptr[0] = fi;
        return a;
    }

    zvivs_pub_obj_info_t* addObj(KitResult& out, uint32_t id, uint32_t type, uint32_t sub,
                                 const int16_t rect[4], uint32_t state, const cJSON* spec) {
        zvivs_pub_obj_info_t* o = out.addObject(id, type, rect, state);
        if (o == nullptr) return nullptr;
        o->sub_type = static_cast<int32_t>(sub);
        if (m_track || spec != nullptr) {
            uint32_t kind = type == 2 ? ZVIVS_OBJ_ATTR_VEHICLE_TRACK
                                      : (type == 17 ? ZVIVS_OBJ_ATTR_NONMOTOR_TRACK
                                                    : ZVIVS_OBJ_ATTR_HUMAN_TRACK);
            auto* t =
                static_cast<zvivs_attr_track_t*>(out.addAttr(o, kind, sizeof(zvivs_attr_track_t)));
            std::memcpy(t->rect, rect, sizeof t->rect);
            // The workflow reads the motion state at 32, the out-of-region flag at 28 and the
            // filter flag at 36 (bodies) or 40.
            t->one = static_cast<int32_t>(kitInt(spec, "motion", 2));
            t->inout = static_cast<int32_t>(kitInt(spec, "outRegion", 0));
            int32_t filter = static_cast<int32_t>(kitInt(spec, "filter", 0));
            if (kind == ZVIVS_OBJ_ATTR_HUMAN_TRACK)
                t->fit36 = filter;
            else
                t->fit40 = filter;
        }
        const cJSON* feat = cJSON_GetObjectItemCaseSensitive(spec, "feature");
        if (cJSON_IsNumber(feat)) {
            auto* f = static_cast<zvivs_attr_feature_t*>(
                out.addAttr(o, ZVIVS_OBJ_ATTR_FEATURE, sizeof(zvivs_attr_feature_t)));
            int32_t len = static_cast<int32_t>(feat->valuedouble);
            auto* data = static_cast<uint8_t*>(out.addBlob(static_cast<size_t>(len > 0 ? len : 1)));
            for (int32_t i = 0; i < len; ++i) data[i] = static_cast<uint8_t>(i);
            f->feature = data;
            f->length = len;
            auto* version = static_cast<uint8_t*>(out.addBlob(16));
            std::memcpy(version, "feat-v1", 8);
            f->version = version;
        }
        int64_t traj = kitInt(spec, "traj", 0);
        if (traj > 0) {
            auto* t = static_cast<zvivs_attr_traj_t*>(
                out.addAttr(o, ZVIVS_OBJ_ATTR_TRAJECTORY, sizeof(zvivs_attr_traj_t)));
            auto* pts = static_cast<zvivs_traj_point_t*>(
                out.addBlob(sizeof(zvivs_traj_point_t) * static_cast<size_t>(traj)));
            auto* sizes = static_cast<zvivs_traj_size_t*>(
                out.addBlob(sizeof(zvivs_traj_size_t) * static_cast<size_t>(traj)));
            for (int64_t i = 0; i < traj; ++i) {
                pts[i] = zvivs_traj_point_t{static_cast<int16_t>(10 * i), 20};
                sizes[i] = zvivs_traj_size_t{10, 10};
            }
            t->point_nr = static_cast<int32_t>(traj);
            t->center_point = pts;
            t->size = sizes;
        }
        return o;
    }

    uint32_t m_type, m_sub;
    bool m_track;
    int64_t m_disableMs;
    uint32_t m_staffAnswer;  // the length the staff test answers
    bool m_inited = false;
    std::mutex m_lock;
    std::vector<RuleCopy> m_rules;
    std::map<uint32_t, std::pair<int, int>> m_centres;
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& h, const cJSON* config) {
    {
        std::lock_guard<std::mutex> l(g_shared.m);
        g_shared.capsWords[0] = h.caps.max_alert_nr;
        g_shared.capsWords[1] = h.caps.sub_solu_type;
    }
    return std::make_unique<TestIvs>(config);
}

}  // namespace kv::algkit

using kv::algkit::g_shared;

// The rules of the last UpdateRuleInfo: their count (-1 before any) and ids.
KV_TEST_EXPORT int KVTEST_ivsRules(uint32_t* ids, int max, uint32_t* updates) {
    std::lock_guard<std::mutex> l(g_shared.m);
    for (int i = 0; i < max && i < static_cast<int>(g_shared.ruleIds.size()); ++i)
        ids[i] = g_shared.ruleIds[i];
    if (updates != nullptr) *updates = g_shared.ruleUpdates;
    return g_shared.ruleCount;
}

// The first bytes (at most 320) of the function block of the index-th rule taken by the last
// UpdateRuleInfo; -1 when there is no such rule.
KV_TEST_EXPORT int KVTEST_ivsRuleFunc(int index, uint8_t* out, int max) {
    std::lock_guard<std::mutex> l(g_shared.m);
    if (index < 0 || index >= static_cast<int>(g_shared.ruleCopies.size()) || max < 0) return -1;
    const auto& f = g_shared.ruleCopies[static_cast<size_t>(index)].func;
    const int n = max < static_cast<int>(sizeof f) ? max : static_cast<int>(sizeof f);
    std::memcpy(out, f, static_cast<size_t>(n));
    return n;
}

// The region block (268 bytes) of the index-th rule taken by the last UpdateRuleInfo; -1 when
// there is no such rule.
KV_TEST_EXPORT int KVTEST_ivsRuleRegion(int index, uint8_t* out, int max) {
    std::lock_guard<std::mutex> l(g_shared.m);
    if (index < 0 || index >= static_cast<int>(g_shared.ruleCopies.size()) || max < 0) return -1;
    const auto& r = g_shared.ruleCopies[static_cast<size_t>(index)].region;
    const int n = max < static_cast<int>(sizeof r) ? max : static_cast<int>(sizeof r);
    std::memcpy(out, &r, static_cast<size_t>(n));
    return n;
}

// The region lists of the last region-filter command (which = 0) or the staff record of the last
// calibration (which = 1): their length, at most max bytes copied.
KV_TEST_EXPORT int KVTEST_ivsRecord(int which, uint8_t* out, int max) {
    std::lock_guard<std::mutex> l(g_shared.m);
    const std::vector<uint8_t>& v = which == 0 ? g_shared.filterLists : g_shared.staff;
    const int n = max < static_cast<int>(v.size()) ? max : static_cast<int>(v.size());
    if (n > 0) std::memcpy(out, v.data(), static_cast<size_t>(n));
    return static_cast<int>(v.size());
}

// Sets the counter each disable reads at its start (null: none) and forgets the last reading.
KV_TEST_EXPORT void KVTEST_ivsProbeDisable(uint64_t (*counter)()) {
    std::lock_guard<std::mutex> l(g_shared.m);
    g_shared.disableProbe = counter;
    g_shared.atDisable = UINT64_MAX;
}

// What the counter read at the start of the last disable; UINT64_MAX when none read it.
KV_TEST_EXPORT uint64_t KVTEST_ivsAtDisable() {
    std::lock_guard<std::mutex> l(g_shared.m);
    return g_shared.atDisable;
}

// The alert maximum and sub-solution type of the last handle's create record (-1 before any).
KV_TEST_EXPORT void KVTEST_ivsCaps(int64_t out[2]) {
    std::lock_guard<std::mutex> l(g_shared.m);
    out[0] = g_shared.capsWords[0];
    out[1] = g_shared.capsWords[1];
}

// The frame rate, pixel format, record size, whether plane 1 follows plane 0 and the frame
// sequence number of the last image analysed (-1 before any), and the images analysed so far.
KV_TEST_EXPORT void KVTEST_ivsImage(int32_t out[6]) {
    std::lock_guard<std::mutex> l(g_shared.m);
    for (int i = 0; i < 6; ++i) out[i] = g_shared.imageWords[i];
}

KV_TEST_EXPORT void KVTEST_ivsPosition(float out[6]) {
    std::lock_guard<std::mutex> l(g_shared.m);
    for (int i = 0; i < 6; ++i) out[i] = g_shared.positionWords[i];
}

// The algorithm-information codes received so far with their first payload words.
KV_TEST_EXPORT int KVTEST_ivsCommands(uint32_t* codes, uint32_t* words, int max) {
    std::lock_guard<std::mutex> l(g_shared.m);
    int n = 0;
    for (; n < max && n < static_cast<int>(g_shared.commands.size()); ++n)
        codes[n] = g_shared.commands[n], words[n] = g_shared.commandWords[n];
    return n;
}

// The word at payload byte 8 of the algorithm-information command `index` (in the order of
// KVTEST_ivsCommands); 0 past the last one.
KV_TEST_EXPORT uint32_t KVTEST_ivsCommandThirdWord(int index) {
    std::lock_guard<std::mutex> l(g_shared.m);
    return index >= 0 && index < static_cast<int>(g_shared.commandThirdWords.size())
               ? g_shared.commandThirdWords[index]
               : 0;
}

// The byte size in the head of the algorithm-information command `index`; 0 past the last one.
KV_TEST_EXPORT uint32_t KVTEST_ivsCommandSize(int index) {
    std::lock_guard<std::mutex> l(g_shared.m);
    return index >= 0 && index < static_cast<int>(g_shared.commandSizes.size())
               ? g_shared.commandSizes[index]
               : 0;
}

// Calls the host's registered conversion as the plug-in would: {mode, source, destination}, each
// {float pan, tilt, zoom, int16 box[4]}; -99 when none is registered.
KV_TEST_EXPORT int KVTEST_ivsConvert(uint32_t mode, const float src[3], const float dst[3],
                                     const int16_t box[4], int16_t out[4]) {
    struct View {
        float pan, tilt, zoom;
        int16_t box[4];
    } a{src[0], src[1], src[2], {box[0], box[1], box[2], box[3]}},
        b{dst[0], dst[1], dst[2], {0, 0, 0, 0}};
    struct {
        uint32_t mode;
        View* src;
        View* dst;
    } rec{mode, &a, &b};
    void* fn;
    void* user;
    {
        std::lock_guard<std::mutex> l(g_shared.m);
        fn = g_shared.convertFn, user = g_shared.convertUser;
    }
    if (fn == nullptr) return -99;
    int rc = reinterpret_cast<ZVIVS_DataConvertCbFn>(fn)(user, &rec);
    std::memcpy(out, b.box, sizeof b.box);
    return rc;
}
