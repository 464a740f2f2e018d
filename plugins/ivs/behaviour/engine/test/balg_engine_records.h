// The records of an engine run without a test framework: the create record of a 1920 x 1080 camera
// at 25 frames per second, synthetic tracked objects and host rules. The tests and the benchmark
// share them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

namespace balgtest {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRate = 2500;

// One tracked object with its own trajectory arrays (the newest entry last).
struct TrackedObject {
    static constexpr int kLen = 100;
    zvivs_alg_tba_obj_t obj{};
    std::array<zvivs_point_t, kLen> points{};
    std::array<int32_t[2], kLen> sizes{};
    std::array<int32_t, kLen> created{};
    std::array<int32_t, kLen> motion{};
    int len = 0;

    TrackedObject(int32_t id, int32_t type) {
        obj.id = id;
        obj.type = type;
        obj.conf = 0.9f;
    }
    // The object's box this frame (picture pixels); the trajectory grows by one entry.
    void at(int16_t left, int16_t top, int16_t right, int16_t bottom) {
        obj.rect = {{left, top}, {right, bottom}};
        const zvivs_point_t c{static_cast<int16_t>((left + right) / 2), bottom};
        if (len == kLen) {
            std::memmove(points.data(), points.data() + 1, (kLen - 1) * sizeof(points[0]));
            std::memmove(sizes.data(), sizes.data() + 1, (kLen - 1) * sizeof(sizes[0]));
            --len;
        }
        points[len] = c;
        sizes[len][0] = right - left;
        sizes[len][1] = bottom - top;
        created[len] = 0;
        motion[len] = 1;
        ++len;
        obj.trajectory.val_traj_len = len;
        obj.trajectory.points = points.data();
        obj.trajectory.sizes = sizes.data();
        obj.trajectory.create_by_ot = created.data();
        obj.trajectory.motion_status = motion.data();
    }
};

// The create and frame records of one engine; the scene files lie in the camera root's "app".
struct EngineSession {
    EngineSession() {
        const uint32_t size = 112;
        std::memcpy(platform.data(), &size, sizeof size);
        mem.byte_size = sizeof mem;
        video.image.width = kWidth;
        video.image.height = kHeight;
        video.rate = kRate;
        scene.byte_size = sizeof scene;
        scene.func = ZVIVS_ALG_FUNC_TYPE_IVS;
        scene.sub_func = 0;
        scene.imagelight = 1;
        capability.byte_size = sizeof capability;
        create.byte_size = sizeof create;
        create.platform_config = platform.data();
        create.p_mem_cfg = &mem;
        create.pvideo_info = &video;
        create.article_weight_path = "./";
        create.scene = &scene;
        create.capability = &capability;
        picture.image_info.width = kWidth;
        picture.image_info.height = kHeight;
        picture.image_info.stride = kWidth;
        input.byte_size = sizeof input;
        input.image_info = &picture;
        pictureItem.byte_size = sizeof pictureItem;
        pictureItem.kind = ZVIVS_ALG_TBA_META_PIC_V1;
        pictureItem.data = &picture;
        metadata.byte_size = sizeof metadata;
        metadata.item_num = 1;
        metadata.items[0] = &pictureItem;
        input.metadata = &metadata;
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    int32_t createEngine() { return ZVIVS_ALG_TBA_Create(&handle, &create); }

    // One frame of the given objects.
    int32_t frame(const std::vector<TrackedObject*>& objs) {
        frameObjs.clear();
        for (TrackedObject* o : objs) frameObjs.push_back(o->obj);
        input.num = static_cast<int32_t>(frameObjs.size());
        input.obj_info = frameObjs.empty() ? nullptr : frameObjs.data();
        std::memset(&output, 0, sizeof output);
        output.byte_size = sizeof output;
        return ZVIVS_ALG_TBA_Process(handle, &input, &output);
    }

    std::array<uint8_t, 112> platform{};
    zvivs_tba_mem_cfg_t mem{};
    balg_video_info_t video{};
    zvivs_alg_scene_info_t scene{};
    zvivs_alg_tba_capability_t capability{};
    zvivs_alg_tba_create_t create{};
    zvivs_pic_v1_t picture{};
    zvivs_alg_tba_meta_item_t pictureItem{};
    zvivs_alg_tba_metadata_t metadata{};
    zvivs_alg_tba_input_t input{};
    zvivs_alg_tba_output_t output{};
    std::vector<zvivs_alg_tba_obj_t> frameObjs;
    ZVIVS_ALG_TBA_HANDLE handle = nullptr;
};

// A rule with its geometry and one function block, as the host's rule family writes it.
struct HostRule {
    zvivs_rule_cfg_t rule{};
    zvivs_iaa_alert_fense_info_t fence{};
    zvivs_alert_line_info_t line{};
    zvivs_alert_region_info_t region{};
    std::array<uint8_t, 512> block{};

    static zvivs_polyline_t polyline(std::initializer_list<zvivs_point_t> pts) {
        zvivs_polyline_t p{};
        for (const zvivs_point_t& q : pts) p.points[p.point_num++] = q;
        return p;
    }
    void head(uint32_t func_type, uint32_t status) {
        auto* h = reinterpret_cast<zvivs_iaa_func_head_t*>(block.data());
        h->byte_size = func_type == ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION ? 308 : 292;
        h->func_type = func_type;
        h->func_en = 1;
        h->status = status;
        const uint32_t all_types = 0x1;
        std::memcpy(block.data() + 20, &all_types, sizeof all_types);
        rule.byte_size = sizeof rule;
        rule.rule_en = 1;
        rule.function_nr = 1;
        rule.function_info_ptr[0] = block.data();
    }
    // A tripwire of two vertical wires drawn upwards at x = a and x = b (1024 space).
    static HostRule tripwire(uint32_t id, int16_t a, int16_t b, uint32_t status) {
        HostRule r;
        r.head(ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION, status);
        r.rule.rule_id = id;
        r.rule.type = 3;
        r.fence.above_line = polyline({{a, 1000}, {a, 20}});
        r.fence.below_line = polyline({{b, 1000}, {b, 20}});
        r.rule.base_info = &r.fence;
        return r;
    }
    static HostRule crossLine(uint32_t id, int16_t x, uint32_t status) {
        HostRule r;
        r.head(ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION, status);
        r.rule.rule_id = id;
        r.rule.type = 0;
        r.line.alert_line = polyline({{x, 1000}, {x, 20}});
        r.rule.base_info = &r.line;
        return r;
    }
    // A square region rule (1024 space) with the given alarm states.
    static HostRule regionRule(uint32_t id, uint32_t status) {
        HostRule r;
        r.head(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, status);
        r.rule.rule_id = id;
        r.rule.type = 1;
        r.region.alert_region = polyline({{200, 200}, {800, 200}, {800, 800}, {200, 800}});
        r.rule.base_info = &r.region;
        return r;
    }
    // The pointers lead into this object: fix them after a copy.
    void relink() {
        rule.function_info_ptr[0] = block.data();
        rule.base_info = rule.type == 3   ? static_cast<void*>(&fence)
                         : rule.type == 1 ? static_cast<void*>(&region)
                                          : static_cast<void*>(&line);
    }
};

// Command 1024 with the given rules (their pointers relinked first).
inline int32_t sendRules(ZVIVS_ALG_TBA_HANDLE h, std::vector<HostRule>& rules) {
    std::vector<zvivs_rule_cfg_t> records;
    for (HostRule& r : rules) {
        r.relink();
        records.push_back(r.rule);
    }
    zvivs_alg_tba_rule_config_t cfg{};
    cfg.byte_size = sizeof cfg;
    cfg.num = static_cast<int32_t>(records.size());
    cfg.rule = records.empty() ? nullptr : records.data();
    return ZVIVS_ALG_TBA_Control(h, ZVIVS_ALG_TBA_CMD_UPDATE_RULE, &cfg);
}

// The benchmark's and the memory tests' scene: 3 tripwires, 3 crossing lines and 2 regions.
inline std::vector<HostRule> eightRules() {
    std::vector<HostRule> rules;
    for (uint32_t i = 0; i < 3; ++i)
        rules.push_back(HostRule::tripwire(i, static_cast<int16_t>(200 + 250 * i),
                                           static_cast<int16_t>(240 + 250 * i), 0x5));
    for (uint32_t i = 0; i < 3; ++i)
        rules.push_back(HostRule::crossLine(10 + i, static_cast<int16_t>(300 + 200 * i), 0x5));
    for (uint32_t i = 0; i < 2; ++i) rules.push_back(HostRule::regionRule(20 + i, 0x2 | 0x8));
    return rules;
}

// A 64-bit FNV-1a digest of what a frame's output says (alerts with their objects, rules and
// function records, the public objects with their attributes), folded into `seed`: two runs whose
// digests over a sequence agree gave the same outputs.
inline uint64_t outputDigest(const zvivs_alg_tba_output_t& out, uint64_t seed) {
    uint64_t h = seed ? seed : 14695981039346656037ull;
    auto bytes = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    auto object = [&](const zvivs_pub_obj_info_t* o) {
        if (!o) return bytes("-", 1);
        bytes(&o->id, sizeof o->id);
        bytes(o->rect, sizeof o->rect);
        bytes(&o->type, 4 * sizeof(int32_t));  // type, state, conf, sub_type
        bytes(&o->attr_num, sizeof o->attr_num);
        for (int32_t k = 0; k < o->attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k) {
            const auto* m = reinterpret_cast<const zvivs_alg_tba_meta_t*>(o->attr_data[k]);
            if (!m) continue;
            bytes(&m->kind, sizeof m->kind);
            if (m->kind == ZVIVS_OBJ_ATTR_TRAJECTORY) {
                bytes(&m->u.traj.num, sizeof m->u.traj.num);
                for (int32_t q = 0; q < m->u.traj.num; ++q) {
                    bytes(&m->u.traj.points[q], sizeof m->u.traj.points[q]);
                    bytes(m->u.traj.sizes[q], sizeof m->u.traj.sizes[q]);
                }
            } else if (m->kind == ZVIVS_OBJ_ATTR_MOTION) {
                bytes(&m->u.motion, sizeof m->u.motion);
            }
        }
    };
    bytes(&out.alert_nr, sizeof out.alert_nr);
    for (int32_t i = 0; i < out.alert_nr && out.alert_info_ptr; ++i) {
        const zvivs_alert_info_t& a = out.alert_info_ptr[i];
        bytes(&a.word0, 3 * sizeof(uint32_t));  // word0, alarm, obj_nr
        for (int32_t k = 0; k < a.obj_nr && k < ZVIVS_ALERT_OBJ_MAX; ++k) object(a.obj_info[k]);
        if (a.rule) bytes(&a.rule->rule_id, sizeof a.rule->rule_id);
        bytes(&a.function_nr, sizeof a.function_nr);
        bytes(&a.word176, 2 * sizeof(uint32_t));
        bytes(&a.obj_nr_ext, sizeof a.obj_nr_ext);
        for (int32_t k = 0; k < a.obj_nr_ext && a.obj_info_ext; ++k) object(a.obj_info_ext[k]);
    }
    bytes(&out.obj_nr, sizeof out.obj_nr);
    for (int32_t i = 0; i < out.obj_nr && out.obj_ptr; ++i) object(&out.obj_ptr[i]);
    return h;
}

// Frame f of that scene: every object goes back and forth over the width, on a row of its own
// (rows `row` pixels apart) and with a phase of its own.
inline void backAndForth(std::vector<TrackedObject>& objs, int f, int row) {
    for (size_t i = 0; i < objs.size(); ++i) {
        const int k = static_cast<int>(i);
        const int span = kWidth - 120;
        const int t = (f * (4 + k % 5) + k * 37) % (2 * span);
        const int x = t < span ? t : 2 * span - t;
        const int y = row * k;
        objs[i].at(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + 100),
                   static_cast<int16_t>(y + 40));
    }
}

// The benchmark's scene: 100 objects going back and forth on rows 10 pixels apart under the eight
// rules, 600 frames. The outputs of every frame are digested (the first 200, while the engine warms
// up, are not timed by the benchmark), and a test pins their digest and alert count so that a
// change to the engine's outputs is deliberate (then both numbers here change with it).
struct HundredObjects {
    static constexpr int kObjects = 100;
    static constexpr int kWarmUp = 200;
    static constexpr int kFrames = 600;
    static constexpr uint64_t kDigest = 0xdb74f622d814119dull;
    static constexpr int64_t kAlerts = 1692;

    std::vector<TrackedObject> objs;
    std::vector<TrackedObject*> ptrs;
    int next = 0;  // the next frame

    HundredObjects() {
        for (int i = 0; i < kObjects; ++i) objs.emplace_back(100 + i, 1 + (i % 2));
        for (TrackedObject& o : objs) ptrs.push_back(&o);
    }
    // The objects moved to the next frame of the scene.
    void advance() { backAndForth(objs, next++, 10); }
    // The next frame of the scene on the engine; its status.
    int32_t step(EngineSession& s) {
        advance();
        return s.frame(ptrs);
    }
    // The rules sent and every frame run, with each frame's own digest in perFrame when given;
    // false when a call failed.
    bool run(EngineSession& s, uint64_t* digest, int64_t* alerts,
             std::vector<uint64_t>* perFrame = nullptr) {
        std::vector<HostRule> rules = eightRules();
        if (sendRules(s.handle, rules) != 0) return false;
        *digest = 0;
        *alerts = 0;
        for (int f = 0; f < kFrames; ++f) {
            if (step(s) != 0) return false;
            *digest = outputDigest(s.output, *digest);
            *alerts += s.output.alert_nr;
            if (perFrame != nullptr) perFrame->push_back(outputDigest(s.output, 0));
        }
        return true;
    }
};

}  // namespace balgtest
