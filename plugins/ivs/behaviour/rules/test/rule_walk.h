// The rule benchmark's scene without a test framework: 100 people walking to and fro on a grid in
// the middle of the picture, and the line, region, wander and crowd-group rules over them. Each
// module's outputs over the whole walk, frames 0-539 (alerts with their objects and statuses, the
// per-object feedback), are digested; a test pins the digests and alert counts below, and the
// benchmark checks its own run against them, so that a change to a module's outputs is deliberate
// (then the numbers here change with it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/rules/test/rule_world.h"

namespace rulestest {

struct Walk {
    static constexpr int kObjects = 100;
    static constexpr int kPeriod = 120;  // the walk repeats every 120 frames
    static constexpr int kWarmUp = 60;   // the first frames, while trajectories grow: not timed
    static constexpr int kFrames = 540;  // the walk, warm-up included

    // Frame f: ten rows of ten, each person a phase of its own.
    static std::vector<Track> at(int f) {
        std::vector<Track> t;
        for (int i = 0; i < kObjects; ++i) {
            const int phase = (f + i * 7) % kPeriod;
            const int step = phase < 60 ? phase : kPeriod - phase;
            t.push_back(Track{i + 1, 120 + (i % 10) * 80, 80 + (i / 10) * 75 + step * 3});
        }
        return t;
    }
    // Frame f of the walk, made once.
    static const std::vector<Track>& frame(int f) {
        static const std::vector<std::vector<Track>> frames = [] {
            std::vector<std::vector<Track>> v;
            for (int k = 0; k < kPeriod; ++k) v.push_back(at(k));
            return v;
        }();
        return frames[static_cast<size_t>(((f % kPeriod) + kPeriod) % kPeriod)];
    }

    static zvivs_polyline_t line() { return polyline({{50, 512}, {500, 530}, {980, 512}}); }
    static zvivs_polyline_t region() {
        return polyline({{200, 200}, {800, 220}, {850, 600}, {600, 850}, {180, 700}});
    }
    static RuleSpec lineRule() {
        RuleSpec s = standardRule(ZVIVS_RULE_TYPE_LINE, sizeof(zvivs_alert_line_info_t),
                                  ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION,
                                  sizeof(zvivs_funcfg_iaa_alert_line_t), 0x5);
        s.geo<zvivs_alert_line_info_t>()->alert_line = line();
        return s;
    }
    static RuleSpec regionRule(uint32_t func_type, size_t func_bytes, uint32_t status) {
        RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                                  func_type, func_bytes, status);
        s.geo<zvivs_alert_region_info_t>()->alert_region = region();
        return s;
    }
    // Groups of at least five people up to three widths apart, alarmed again every second while
    // they stay.
    static RuleSpec crowdRule() { return rulestest::crowdRule(5, 5, 0, 1); }

    // The outputs of one frame folded into a 64-bit FNV-1a digest.
    static void fold(const ModuleRun& run, uint64_t* h) {
        auto add = [h](int32_t v) {
            for (int b = 0; b < 4; ++b)
                *h = (*h ^ ((static_cast<uint32_t>(v) >> (8 * b)) & 0xff)) * 1099511628211ull;
        };
        add(run.alerts());
        for (int a = 0; a < run.alerts(); ++a) {
            const zvivs_pub_obj_info_t* o = run.alert(a).obj_info[0];
            add(static_cast<int32_t>(o->id));
            for (int k = 0; k < 4; ++k) add(o->rect[k]);
            add(static_cast<int32_t>(run.status(a)));
        }
        const rule_lib_output& out = run.output();
        add(out.obj_level_nr);
        for (int i = 0; i < out.obj_level_nr; ++i) {
            add(out.p_obj_level[i].id);
            add(out.p_obj_level[i].level);
        }
    }
    // The outputs of the frame just run, on their own.
    static uint64_t frameDigest(const ModuleRun& run) {
        uint64_t h = 14695981039346656037ull;
        fold(run, &h);
        return h;
    }
    // Every frame of the walk on a created module, alone or (engine_boxes) handed the engine's
    // public boxes, digested, with each frame's own digest in perFrame when given; false when a
    // frame failed.
    static bool run(ModuleRun& run, uint64_t* digest, int64_t* alerts, bool engine_boxes = false,
                    std::vector<uint64_t>* perFrame = nullptr) {
        *digest = 14695981039346656037ull;
        *alerts = 0;
        for (int f = 0; f < kFrames; ++f) {
            if (run.frame(frame(f), engine_boxes) != 0) return false;
            fold(run, digest);
            *alerts += run.alerts();
            if (perFrame != nullptr) perFrame->push_back(frameDigest(run));
        }
        return true;
    }
};

// The modules the benchmark times, with what a test pins of their outputs over the walk; each runs
// as a module of the engine with room for 64 alarms and 128 objects.
constexpr int kWalkAlarms = 64;
constexpr int kWalkCapacity = 128;
struct WalkModule {
    const char* name;
    RuleSpec (*rule)();
    uint64_t digest;
    int64_t alerts;
};

inline RuleSpec walkRegionRule() {
    return Walk::regionRule(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                            sizeof(zvivs_funcfg_iaa_alert_region_t), 0x2a);
}
inline RuleSpec walkWanderRule() {
    return Walk::regionRule(ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION,
                            sizeof(zvivs_funcfg_iaa_suspicious_human_t),
                            ZVIVS_IAA_ALARM_STATUS_WANDER_REGION);
}

inline const WalkModule kWalkModules[] = {
    {"iaa_alert_line", Walk::lineRule, 0x89f30059c21c7c1dull, 173},
    {"iaa_alert_region", walkRegionRule, 0xc1e51172912881efull, 358},
    {"iaa_alert_wander", walkWanderRule, 0xb90c3ca90175c9a1ull, 211},
    {"iaa_alert_rioter_adapter", Walk::crowdRule, 0x98d62c7d7c27901aull, 1408},
};

inline const WalkModule* walkModule(const char* name) {
    for (const WalkModule& m : kWalkModules)
        if (std::string(m.name) == name) return &m;
    return nullptr;
}

}  // namespace rulestest
