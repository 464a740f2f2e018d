// Test harness of the rule modules: the module run and object generator of rule_world.h, and the
// collection of a path's alerts.
#pragma once

#include <gtest/gtest.h>

#include "plugins/ivs/behaviour/rules/test/rule_world.h"

namespace rulestest {

// Runs frames of a path and collects (frame, id, status) of every alert.
struct AlertSeen {
    int frame;
    int id;
    uint32_t status;
};

template <class PathFn>
std::vector<AlertSeen> runPath(ModuleRun& run, int frames, PathFn path) {
    std::vector<AlertSeen> seen;
    for (int f = 0; f < frames; ++f) {
        std::vector<Track> tracks = path(f);
        const int32_t ret = run.frame(tracks);
        EXPECT_EQ(ret, 0) << "frame " << f;
        for (int i = 0; i < run.alerts(); ++i) seen.push_back({f, run.alertId(i), run.status(i)});
    }
    return seen;
}

// A created module's handle carries its magic word at its head and in its recheck word.
inline void expectMagicWords(ModuleRun& run, int32_t magic, const char* name) {
    const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
    ASSERT_NE(head, nullptr) << name;
    EXPECT_EQ(head->magic_num, magic) << name;
    ASSERT_NE(head->p_recheck_magic_num, nullptr) << name;
    EXPECT_EQ(head->p_recheck_magic_num[0], magic) << name;
}

// The image-mode region rule: the square (100, 100) - (900, 900) of the 1024 space, in-region
// alarms at the given sensitivity (long dwell times are not used in image mode).
inline RuleSpec imageRegionRule(int sensity = 50) {
    RuleSpec s =
        standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                     ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                     sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{100, 100}, {900, 100}, {900, 900}, {100, 900}});
    auto* f = s.fn<zvivs_funcfg_iaa_alert_region_t>();
    f->sensity = sensity;
    f->thresh_sec = 100;
    return s;
}

}  // namespace rulestest
