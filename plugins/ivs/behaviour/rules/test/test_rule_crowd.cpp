// The crowd modules on generated groups of people inside a region covering most of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
#include "plugins/ivs/behaviour/rules/balg_rule_crowd.h"
#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

// n people in rows of `per_row`, `gap` apart (public space, 40 x 80 boxes), from (x0, y0).
std::vector<Track> group(int first_id, int n, int x0, int y0, int gap, int per_row = 6) {
    std::vector<Track> t;
    for (int i = 0; i < n; ++i)
        t.push_back(Track{first_id + i, x0 + (i % per_row) * gap, y0 + (i / per_row) * 100});
    return t;
}

std::vector<Track> concat(std::vector<Track> a, const std::vector<Track>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(RuleRioter, EighteenPeopleAtTheDefaultSensitivity) {
    for (const int n : {18, 17}) {
        ModuleRun run("iaa_alert_rioter", crowdRule(), 4, 64);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 12, [n](int) { return group(1, n, 200, 200, 60); });
        if (n == 18) {
            // the type filter lets a person pass from its second frame; then the 4th crowd frame
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].frame, 1 + 3);
            EXPECT_EQ(seen[0].id, 10000);
            // the crowd block has no status word of its own: its state is always the crowd state
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
}

// A person the tracker has deleted no longer counts: eighteen people for two crowd frames, then one
// of them is deleted and seventeen are left, too few for the third crowd frame.
TEST(RuleRioter, ADeletedPersonNoLongerCounts) {
    for (const bool deleted : {false, true}) {
        ModuleRun run("iaa_alert_rioter", crowdRule(), 4, 64);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 30, [deleted](int f) {
            std::vector<Track> people = group(1, 18, 200, 200, 60);
            if (deleted && f == 3) people[0].state = BALG_TBA_OBJ_STATE_DELETED;
            if (deleted && f > 3) people.erase(people.begin());
            return people;
        });
        EXPECT_EQ(seen.size(), deleted ? 0u : 1u) << "deleted " << deleted;
    }
}

// The people walk right by 10 a frame: the alarm's box is their union in the alarm frame itself.
TEST(RuleRioter, AlarmCarriesTheUnionOfThePeopleInside) {
    ModuleRun run("iaa_alert_rioter", crowdRule(10), 4, 64);  // sensitivity 10: three people
    ASSERT_EQ(run.create(), 0);
    int alarm_frame = -1;
    for (int f = 0; f < 8 && alarm_frame < 0; ++f) {
        const int dx = 10 * f;
        ASSERT_EQ(
            run.frame({Track{1, 300 + dx, 300}, Track{2, 500 + dx, 400}, Track{3, 700 + dx, 600}}),
            0);
        if (run.alerts() == 1) alarm_frame = f;
    }
    ASSERT_GE(alarm_frame, 0);
    const int dx = 10 * alarm_frame;
    // one alert with a copy of the rule's function block (it has no status word of its own: the
    // crowd status goes by its type) and one object, the fused crowd
    EXPECT_EQ(run.alerts(), 1);
    EXPECT_EQ(std::memcmp(run.alert(0).function_info_ptr[0], run.spec().func.data(),
                          sizeof(zvivs_funcfg_iaa_rioter_detect_t)),
              0);
    EXPECT_EQ(run.alert(0).obj_nr, 1);
    const zvivs_pub_obj_info_t* o = run.alert(0).obj_info[0];
    EXPECT_EQ(o->byte_size, 216u);
    EXPECT_EQ(o->id, 10000u);
    EXPECT_EQ(o->type, 1);
    EXPECT_EQ(o->state, 2);
    EXPECT_EQ(o->attr_num, 0);
    EXPECT_NEAR(o->rect[0], 280 + dx, 2);
    EXPECT_NEAR(o->rect[1], 260, 2);
    EXPECT_NEAR(o->rect[2], 720 + dx, 2);
    EXPECT_NEAR(o->rect[3], 640, 2);
}

TEST(RuleRioter, GapsUpToOneSecondKeepTheCountAndRepeatsFollowIt) {
    // Three people (sensitivity 10), T 1 s = 25 crowd frames, R 1 s; the crowd is broken up for
    // `gap` frames from frame 10 on.
    struct Case {
        int gap;
        std::vector<int> frames;
    };
    const Case cases[] = {
        // crowd frames from frame 1 (a person passes the type filter from its second frame): the
        // 26th comes at frame 26 + gap, a repeat 25 crowd frames later
        {25, {51, 75}},
        // one frame more without a crowd resets the counts: 26 crowd frames again from frame 36
        {26, {61}},
    };
    // The crowd adapter keeps and resets its counts alike; with the crowd size set to 3 and
    // sensitivity 10 any three people inside form its crowd.
    const struct {
        const char* name;
        RuleSpec (*rule)();
    } modules[] = {
        {"iaa_alert_rioter", [] { return crowdRule(10, 0, 1, 1); }},
        {"iaa_alert_rioter_adapter", [] { return crowdRule(10, 3, 1, 1); }},
    };
    for (const auto& m : modules)
        for (const Case& c : cases) {
            ModuleRun run(m.name, m.rule(), 8, 64);
            ASSERT_EQ(run.create(), 0);
            std::vector<Track> people{Track{1, 300, 300}, Track{2, 500, 400}, Track{3, 700, 600}};
            std::vector<int> frames;
            for (int f = 0; f < 80; ++f) {
                // two of them step outside the region
                std::vector<Track> now = people;
                if (f >= 10 && f < 10 + c.gap) now[1].cx = now[2].cx = 1000;
                ASSERT_EQ(run.frame(now), 0);
                if (run.alerts() > 0) frames.push_back(f);
            }
            EXPECT_EQ(frames, c.frames) << m.name << " gap " << c.gap;
        }
}

// A crowd size given in the block replaces the one of the sensitivity (18 at the default), down to
// a crowd of one.
TEST(RuleRioter, TheBlocksCrowdSizeReplacesTheSensitivitys) {
    const struct {
        int crowd, people;
        size_t alarms;
    } cases[] = {{5, 5, 1}, {5, 4, 0}, {1, 1, 1}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_rioter", crowdRule(0, c.crowd), 4, 64);
        ASSERT_EQ(run.create(), 0);
        const int n = c.people;
        auto seen = runPath(run, 12, [n](int) { return group(1, n, 200, 200, 60); });
        EXPECT_EQ(seen.size(), c.alarms) << "crowd " << c.crowd << ", " << n << " people";
    }
}

// A sensitivity past the top of its scale keeps the crowd size of the top (10: three people). The
// crowd size would otherwise come to 0 or less, and an empty region would alarm as a crowd.
TEST(RuleRioter, ASensitivityAboveTenKeepsTheCrowdSizeOfTen) {
    const struct {
        int sensity, people;
        size_t alarms;
    } cases[] = {{10, 3, 1}, {10, 2, 0}, {11, 3, 1}, {11, 2, 0},
                 {12, 0, 0}, {50, 2, 0}, {50, 3, 1}};
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_rioter", crowdRule(c.sensity), 4, 64);
        ASSERT_EQ(run.create(), 0);
        const int n = c.people;
        auto seen = runPath(run, 12, [n](int) { return group(1, n, 200, 200, 60); });
        EXPECT_EQ(seen.size(), c.alarms) << "sensitivity " << c.sensity << ", " << n << " people";
    }
}

// After a reset (more than a second without a crowd) the repeats count from the new first alarm.
TEST(RuleRioter, RepeatsStartAgainAfterAReset) {
    ModuleRun run("iaa_alert_rioter", crowdRule(10, 0, 1, 1), 8, 64);
    ASSERT_EQ(run.create(), 0);
    std::vector<int> frames;
    for (int f = 0; f < 170; ++f) {
        std::vector<Track> people{Track{1, 300, 300}, Track{2, 500, 400}, Track{3, 700, 600}};
        // the crowd breaks up for 27 frames from frame 80: reset in its 26th
        if (f >= 80 && f < 107) people[1].cx = people[2].cx = 1000;
        ASSERT_EQ(run.frame(people), 0);
        if (run.alerts() > 0) frames.push_back(f);
    }
    // first episode: crowd frames from frame 1, alarm at the 26th, repeats 25 crowd frames apart
    // second: crowd frames again from 107, alarm at the 26th, a repeat at the 50th
    EXPECT_EQ(frames, (std::vector<int>{26, 50, 75, 132, 156}));
}

// The module fills its alerts itself and hands back no per-object levels.
TEST(RuleRioter, NoPerObjectLevels) {
    ModuleRun run("iaa_alert_rioter", crowdRule(10), 4, 64);
    ASSERT_EQ(run.create(), 0);
    bool alarmed = false;
    for (int f = 0; f < 10; ++f) {
        ASSERT_EQ(run.frame(group(1, 3, 200, 200, 60)), 0);
        EXPECT_EQ(run.output().obj_level_nr, 0);
        alarmed = alarmed || run.alerts() > 0;
    }
    EXPECT_TRUE(alarmed);
}

TEST(RuleRioterAdapter, GroupsCloseNeighboursIntoCrowds) {
    // Sensitivity 5 with a crowd size of 5: links up to 3 widths apart sideways.
    ModuleRun run("iaa_alert_rioter_adapter", crowdRule(5, 5), 64, 64);
    ASSERT_EQ(run.create(), 0);
    // a chain of six, each 100 from the next (2.5 widths), and one of four far below
    const auto path = [](int) {
        std::vector<Track> chain = group(1, 6, 100, 300, 100, 6);
        return concat(chain, group(20, 4, 100, 800, 60, 4));
    };
    auto seen = runPath(run, 10, path);
    ASSERT_FALSE(seen.empty());
    const int f = seen[0].frame;
    std::vector<int> ids;
    for (const AlertSeen& a : seen)
        if (a.frame == f) ids.push_back(a.id);
    // one crowd (the chain end to end), then its six members; the four are too few
    EXPECT_EQ(ids, (std::vector<int>{100000, 1, 2, 3, 4, 5, 6}));
}

TEST(RuleRioterAdapter, LinkBoundFollowsTheSensitivityAndTheAreaTestDropsEqualCrowds) {
    // Two people side by side (40 wide), a crowd of two; sensitivity 5: neighbours up to 3 widths
    const auto pair = [](int d) {
        return [d](int) { return std::vector<Track>{Track{1, 300, 400}, Track{2, 300 + d, 400}}; };
    };
    const auto crowdOf = [](ModuleRun& run, auto path) {
        std::vector<zvivs_rect_t> crowds;
        for (int f = 0; f < 8; ++f) {
            EXPECT_EQ(run.frame(path(f)), 0);
            for (int i = 0; i < run.alerts(); ++i)
                if (run.alertId(i) == 100000) {
                    const int16_t* r = run.alert(i).obj_info[0]->rect;
                    crowds.push_back(zvivs_rect_t{{r[0], r[1]}, {r[2], r[3]}});
                }
        }
        return crowds;
    };
    // (120 apart: the bound itself, -0.5, still links)
    for (const int d : {115, 120, 135}) {
        ModuleRun run("iaa_alert_rioter_adapter", crowdRule(5, 2), 16, 64);
        ASSERT_EQ(run.create(), 0);
        EXPECT_EQ(crowdOf(run, pair(d)).empty(), d == 135) << "apart " << d;
    }
    ModuleRun first("iaa_alert_rioter_adapter", crowdRule(5, 2), 16, 64);
    ASSERT_EQ(first.create(), 0);
    const std::vector<zvivs_rect_t> seen = crowdOf(first, pair(100));
    ASSERT_FALSE(seen.empty());
    // a reference rectangle of the crowd's own area drops it; one a little larger keeps it
    for (const int grow : {0, 1}) {
        RuleSpec spec = crowdRule(5, 2);
        zvivs_rect_t ref = seen[0];
        ref.lr.y = static_cast<int16_t>(ref.lr.y + grow);
        spec.fn<zvivs_funcfg_iaa_rioter_detect_t>()->min_detect_region = ref;
        ModuleRun run("iaa_alert_rioter_adapter", spec, 16, 64);
        ASSERT_EQ(run.create(), 0);
        EXPECT_EQ(crowdOf(run, pair(100)).empty(), grow == 0) << "grow " << grow;
    }
}

// Boxes link up to the bound along either axis, whichever of the two comes first in the input:
// at sensitivity 5, 240 apart is -0.5 for boxes 80 long in that direction (the bound itself,
// still linked) and 250 apart is beyond it.
TEST(RuleRioterAdapter, PeopleLinkUpToTheBoundAlongEitherAxisInEitherOrder) {
    const struct {
        int w, h, dx, dy;
        bool links;
    } kCases[] = {
        {40, 80, 0, 240, true}, {40, 80, 0, 250, false}, {40, 80, 0, -240, true},
        {80, 40, 240, 0, true}, {80, 40, 250, 0, false}, {80, 40, -240, 0, true},
    };
    for (const auto& k : kCases) {
        ModuleRun run("iaa_alert_rioter_adapter", crowdRule(5, 2), 16, 64);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 8, [&k](int) {
            return std::vector<Track>{Track{1, 500, 600, k.w, k.h},
                                      Track{2, 500 + k.dx, 600 + k.dy, k.w, k.h}};
        });
        EXPECT_EQ(seen.empty(), !k.links)
            << k.w << " x " << k.h << " apart " << k.dx << ", " << k.dy;
    }
}

// A crowd the area test drops is no alarm of its own, but its members are still marked: the
// alarm frame lists the kept crowd, then the members of both.
TEST(RuleRioterAdapter, MembersOfACrowdTheAreaTestDropsStillAlarm) {
    RuleSpec spec = crowdRule(5, 2);
    // 20000: the pair's 140 x 80 passes, the row's 340 x 80 does not
    spec.fn<zvivs_funcfg_iaa_rioter_detect_t>()->min_detect_region =
        zvivs_rect_t{{0, 0}, {200, 100}};
    ModuleRun run("iaa_alert_rioter_adapter", spec, 16, 64);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 8, [](int) {
        return concat(group(1, 2, 300, 300, 100), group(3, 4, 200, 700, 100, 4));
    });
    ASSERT_FALSE(seen.empty());
    std::vector<int> ids;
    for (const AlertSeen& a : seen)
        if (a.frame == seen[0].frame) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<int>{100000, 1, 2, 3, 4, 5, 6}));
}

TEST(RuleRioterAdapter, WithoutACrowdSizeTheLinkBoundIsAThirdAndTheSizeComesFromTheSensitivity) {
    // Sensitivity 10 and no crowd size: crowds of 33 - 30 = 3, neighbours up to 1.857 widths
    // (40 wide: 74) apart sideways, whatever the sensitivity.
    for (const int d : {70, 80}) {
        ModuleRun run("iaa_alert_rioter_adapter", crowdRule(10, 0), 16, 64);
        ASSERT_EQ(run.create(), 0);
        auto seen = runPath(run, 8, [d](int) { return group(1, 3, 300, 400, d); });
        EXPECT_EQ(seen.empty(), d == 80) << "apart " << d;
    }
}

TEST(RuleRioterAdapter, AnEleventhCrowdEndsTheSearchAndItsMembersStillAlarm) {
    // Twelve crowds of two, far apart: four pairs a row, three rows. Ten crowds are kept; the
    // eleventh ends the search, so its members are marked and the twelfth's are not.
    ModuleRun run("iaa_alert_rioter_adapter", crowdRule(5, 2), 64, 64);
    ASSERT_EQ(run.create(), 0);
    std::vector<Track> people;
    for (int p = 0; p < 12; ++p)
        people = concat(people, group(1 + 2 * p, 2, 100 + 250 * (p % 4), 150 + 300 * (p / 4), 60));
    int f = 0;
    for (; f < 8 && run.alerts() == 0; ++f) ASSERT_EQ(run.frame(people), 0);
    ASSERT_GT(run.alerts(), 0);
    std::vector<int> ids;
    for (int i = 0; i < run.alerts(); ++i) ids.push_back(run.alertId(i));
    std::vector<int> want;
    for (int j = 0; j < 10; ++j) want.push_back(100000 + j);
    for (int id = 1; id <= 22; ++id) want.push_back(id);
    EXPECT_EQ(ids, want);
    // a crowd is a public object of its own: type 161, state 2, the union of its two boxes
    const zvivs_pub_obj_info_t* c = run.alert(0).obj_info[0];
    EXPECT_EQ(c->type, 161);
    EXPECT_EQ(c->state, 2);
    EXPECT_NEAR(c->rect[0], 80, 2);
    EXPECT_NEAR(c->rect[2], 180, 2);
    EXPECT_NEAR(c->rect[1], 110, 2);
    EXPECT_NEAR(c->rect[3], 190, 2);
    EXPECT_TRUE(run.heapIntact());
}

TEST(RuleRioterAdapter, AFullAlertListWritesItsLastSlotAgain) {
    // Two crowds of ten: 22 alerts for 5 slots; every member that does not fit writes the last
    // slot again, so it ends with the last member.
    ModuleRun run("iaa_alert_rioter_adapter", crowdRule(5, 5), 5, 64);
    ASSERT_EQ(run.create(), 0);
    auto seen = runPath(run, 10, [](int) {
        return concat(group(1, 10, 100, 200, 50), group(40, 10, 100, 700, 50));
    });
    ASSERT_FALSE(seen.empty());
    std::vector<int> ids;
    for (const AlertSeen& a : seen)
        if (a.frame == seen[0].frame) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<int>{100000, 100001, 1, 2, 49}));
}

TEST(RuleRioterAdapter, ALonePersonIsNoCrowdAndAlertsStopAtTheObjectCapacity) {
    const auto firstAlarm = [](ModuleRun& run, const std::vector<Track>& people) {
        auto seen = runPath(run, 8, [&people](int) { return people; });
        std::vector<int> ids;
        for (const AlertSeen& a : seen)
            if (a.frame == seen[0].frame) ids.push_back(a.id);
        return ids;
    };
    // A crowd size of one: a person without neighbours still forms no crowd.
    ModuleRun lone("iaa_alert_rioter_adapter", crowdRule(5, 1), 16, 64);
    ASSERT_EQ(lone.create(), 0);
    EXPECT_EQ(firstAlarm(lone, {Track{1, 100, 400}, Track{2, 160, 400}, Track{3, 700, 400}}),
              (std::vector<int>{100000, 1, 2}));
    // Room for 16 alerts but only 4 objects: the crowd and its first three members.
    ModuleRun small("iaa_alert_rioter_adapter", crowdRule(5, 4), 16, 4);
    ASSERT_EQ(small.create(), 0);
    EXPECT_EQ(firstAlarm(small, group(1, 4, 100, 400, 60)), (std::vector<int>{100000, 1, 2, 3}));
}

TEST(RuleCrowd, GeneralisedOverlapOfSideBySideBoxes) {
    // Two 40-wide boxes 100 apart: -(d - w) / (d + w)
    const int32_t a[4] = {0, 0, 40, 80}, b[4] = {100, 0, 140, 80};
    EXPECT_NEAR(balg_crowd_giou(a, b), -60.0 / 140.0, 1e-5);
    EXPECT_NEAR(balg_crowd_giou(a, a), 1.0, 1e-6);
    const int32_t empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(balg_crowd_giou(empty, empty), 0.0f);
}

// The finder's crowds against a plain search over the same links: random boxes in clusters, each
// frame's links made as the finder makes them (a box moved onto the other's centre along x, then
// along y, both overlaps at least the limit), groups found breadth-first from the first box not
// yet reached; the crowds (boxes in that order) and the member marks must agree.
TEST(RuleCrowd, CrowdsAreTheLinkedGroupsInTheOrderOfTheirFirstBox) {
    constexpr int32_t kCap = 48;
    std::mt19937 rng(11);
    std::vector<uint8_t> mem(balg_crowd_work_size(kCap) + 64);
    std::vector<rule_obj> objs(kCap);
    std::vector<balg_crowd_record_t> recs(kCap);
    zvivs_alert_region_info_t region{};
    region.alert_region = polyline({{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}});
    iaa_common c{};
    c.sensity = 5;
    c.min_object_num = 3;
    c.p_base_info = &region;
    long checked = 0;
    for (int frame = 0; frame < 300; ++frame) {
        const int32_t n = 3 + static_cast<int32_t>(rng() % (kCap - 3));
        const int32_t clusters = 1 + static_cast<int32_t>(rng() % 6);
        for (int32_t i = 0; i < n; ++i) {
            rule_obj& o = objs[static_cast<size_t>(i)];
            o = rule_obj{};
            o.id = i + 1;
            o.p_rule_record = &recs[static_cast<size_t>(i)];
            const int32_t k = static_cast<int32_t>(rng() % static_cast<uint32_t>(clusters));
            point_size_t& p = o.traj_position_size[BALG_POS_CURRENT];
            p.x = static_cast<int16_t>(100 + 150 * k + static_cast<int32_t>(rng() % 120));
            p.y = static_cast<int16_t>(150 + 120 * (k % 3) + static_cast<int32_t>(rng() % 200));
            p.width = static_cast<int16_t>(20 + rng() % 40);
            p.height = static_cast<int16_t>(50 + rng() % 60);
        }
        rule_input_t in{kCap, objs.data(), n, 0};
        balg_crowd_own_t own{};
        balg_crowd_work_carve(&own.work, mem.data(), kCap);
        ASSERT_EQ(0, balg_crowd_find(&in, &c, &own, "iaa_alert_rioter_adapter"));
        // The plain search.
        const float r = -0.5f;
        std::vector<std::array<int32_t, 4>> b(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const point_size_t& p =
                objs[static_cast<size_t>(i)].traj_position_size[BALG_POS_CURRENT];
            const int32_t hw = static_cast<int32_t>(p.width * 0.5),
                          hh = static_cast<int32_t>(p.height * 0.5);
            b[static_cast<size_t>(i)] = {p.x - hw, p.y - hh, p.x + hw, p.y + hh};
        }
        std::vector<std::vector<char>> link(static_cast<size_t>(n),
                                            std::vector<char>(static_cast<size_t>(n), 0));
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j) {
                const auto& bi = b[static_cast<size_t>(i)];
                const auto& bj = b[static_cast<size_t>(j)];
                const int32_t wi = std::abs(bi[2] - bi[0]), hi = std::abs(bi[3] - bi[1]);
                const int32_t cx = static_cast<int32_t>((bj[0] + bj[2]) * 0.5);
                const int32_t cy = static_cast<int32_t>((bj[1] + bj[3]) * 0.5);
                const int32_t X[4] = {
                    static_cast<int32_t>(static_cast<float>(cx) - static_cast<float>(wi) * 0.5f),
                    bi[1],
                    static_cast<int32_t>(static_cast<float>(cx) + static_cast<float>(wi) * 0.5f),
                    bi[3]};
                const int32_t Y[4] = {
                    bi[0],
                    static_cast<int32_t>(static_cast<float>(cy) - static_cast<float>(hi) * 0.5f),
                    bi[2],
                    static_cast<int32_t>(static_cast<float>(cy) + static_cast<float>(hi) * 0.5f)};
                if (balg_crowd_giou(X, bj.data()) >= r && balg_crowd_giou(Y, bj.data()) >= r)
                    link[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                        link[static_cast<size_t>(j)][static_cast<size_t>(i)] = 1;
            }
        std::vector<char> reached(static_cast<size_t>(n), 0), member(static_cast<size_t>(n), 0);
        std::vector<std::array<int32_t, 4>> crowds;
        for (int32_t seed = 0; seed < n; ++seed) {
            const auto& row = link[static_cast<size_t>(seed)];
            if (reached[static_cast<size_t>(seed)] ||
                std::find(row.begin(), row.end(), 1) == row.end())
                continue;
            std::vector<int32_t> q{seed};
            reached[static_cast<size_t>(seed)] = 1;
            for (size_t h = 0; h < q.size(); ++h)
                for (int32_t j = 0; j < n; ++j)
                    if (link[static_cast<size_t>(q[h])][static_cast<size_t>(j)] &&
                        !reached[static_cast<size_t>(j)]) {
                        reached[static_cast<size_t>(j)] = 1;
                        q.push_back(j);
                    }
            if (static_cast<int32_t>(q.size()) < c.min_object_num) continue;
            std::array<int32_t, 4> box = {INT32_MAX, INT32_MAX, -INT32_MAX, -INT32_MAX};
            for (int32_t k : q) {
                member[static_cast<size_t>(k)] = 1;
                const auto& bk = b[static_cast<size_t>(k)];
                box = {std::min(box[0], bk[0]), std::min(box[1], bk[1]), std::max(box[2], bk[2]),
                       std::max(box[3], bk[3])};
            }
            if (crowds.size() < BALG_CROWD_MAX) crowds.push_back(box);
        }
        ASSERT_EQ(static_cast<int32_t>(crowds.size()), own.mini_rect_num) << "frame " << frame;
        for (size_t k = 0; k < crowds.size(); ++k)
            for (int e = 0; e < 4; ++e)
                EXPECT_EQ(crowds[k][static_cast<size_t>(e)], own.fusion_obj_info[k].rect[e])
                    << "frame " << frame;
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(member[static_cast<size_t>(i)] != 0,
                      recs[static_cast<size_t>(i)].crowd_member_flag != 0)
                << "frame " << frame;
        checked += own.mini_rect_num;
    }
    EXPECT_GT(checked, 100);  // the clusters do make crowds
}

namespace {

RuleSpec densityRule(int min_obj, int max_obj, int thresh_sec, int every = 0) {
    RuleSpec s =
        standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                     ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION,
                     sizeof(zvivs_funcfg_iaa_alert_region_t), ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{100, 100}, {900, 100}, {900, 900}, {100, 900}});
    auto* f = s.fn<zvivs_funcfg_iaa_alert_region_t>();
    f->min_obj_nr = min_obj;
    f->max_obj_nr = max_obj;
    f->thresh_sec = thresh_sec;
    f->every_flag = every;
    return s;
}

}  // namespace

TEST(RuleDensity, PeopleWithinTheBoundsForTheThreshold) {
    ModuleRun run("iaa_alert_density", densityRule(5, 10, 0), 16, 64);
    ASSERT_EQ(run.create(), 0);
    // six people; eleven at frame 2 restart the count (the five extra ones are gone after it)
    auto seen = runPath(run, 9, [](int f) {
        std::vector<Track> t = group(1, 6, 200, 300, 80);
        for (int i = 0; i < 5 && (f == 2 || f == 3); ++i) {
            Track extra{50 + i, 300 + 80 * i, 700};
            if (f == 3) extra.state = BALG_TBA_OBJ_STATE_DELETED;
            t.push_back(extra);
        }
        return t;
    });
    ASSERT_EQ(seen.size(), 6u);
    for (const AlertSeen& a : seen) {
        EXPECT_EQ(a.frame, 2 + 4);
        EXPECT_EQ(a.status, ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    }
}

TEST(RuleDensity, RepeatsNeedAThresholdOfTheirOwn) {
    // One person inside, bounds 1 to 5, a repeat interval of 1 s (25 frames): with a threshold of
    // 1 s the alarm comes on the 26th frame within the bounds and repeats whenever 25 more have
    // passed; with none (3 frames) there is no repeat.
    struct Case {
        int thresh_sec;
        std::vector<int> frames;
    };
    for (const Case& c : {Case{1, {25, 49, 74}}, Case{0, {3}}}) {
        RuleSpec spec = densityRule(1, 5, c.thresh_sec);
        spec.fn<zvivs_funcfg_iaa_alert_region_t>()->repeat_sec = 1;
        ModuleRun run("iaa_alert_density", spec, 16, 64);
        ASSERT_EQ(run.create(), 0);
        std::vector<int> frames;
        for (const AlertSeen& a : runPath(run, 80, [](int) {
                 return std::vector<Track>{Track{1, 500, 500}};
             }))
            frames.push_back(a.frame);
        EXPECT_EQ(frames, c.frames) << "threshold " << c.thresh_sec;
    }
}

// The feedback level of every object follows the count towards the alarm: 4 and 5 at the first
// and second third of the rule's threshold, 6 when armed at it, 1 from the alarm on (also for an
// object that comes later); otherwise 3 for an object that has been inside, 2 for one that has
// not. A threshold of 0 s alarms after 3 frames, but its thirds are those of 0 frames.
TEST(RuleDensity, FeedbackLevelsFollowTheCount) {
    struct Step {
        int frame, inside, outside, late;  // levels; -1: the object is not there
    };
    struct Case {
        int rate, thresh_sec;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {25,
         1,
         {{0, 3, 2, -1},
          {6, 3, 2, -1},
          {7, 4, 4, -1},
          {15, 5, 5, -1},
          {23, 3, 2, -1},
          {24, 6, 6, -1},
          {25, 1, 1, -1},
          {30, 1, 1, 1}}},
        {3, 1, {{0, 4, 4, -1}, {1, 5, 5, -1}, {2, 6, 6, -1}, {3, 1, 1, -1}, {6, 1, 1, 1}}},
        // six frames: the first third is a mark of its own
        {6,
         1,
         {{0, 3, 2, -1},
          {1, 4, 4, -1},
          {2, 3, 2, -1},
          {3, 5, 5, -1},
          {4, 3, 2, 3},
          {5, 6, 6, 6},
          {6, 1, 1, 1}}},
        {25, 0, {{0, 5, 5, -1}, {1, 3, 2, -1}, {2, 3, 2, -1}, {3, 1, 1, -1}, {6, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " frames a second, " << c.thresh_sec << " s");
        ModuleRun run("iaa_alert_density", densityRule(1, 5, c.thresh_sec), 16, 64);
        run.param().basic_param.video_info.rate = c.rate;
        ASSERT_EQ(run.create(), 0);
        const auto levelOf = [&run](int id) {
            const rule_lib_output& o = run.output();
            for (int32_t i = 0; i < o.obj_level_nr; ++i)
                if (o.p_obj_level[i].id == id) return o.p_obj_level[i].level;
            return -1;
        };
        size_t next = 0;
        for (int f = 0; next < c.steps.size(); ++f) {
            std::vector<Track> t{Track{1, 500, 500}, Track{2, 960, 960}};
            if (f >= c.steps.back().frame - 2) t.push_back(Track{3, 400, 400});
            ASSERT_EQ(run.frame(t), 0) << "frame " << f;
            if (f != c.steps[next].frame) continue;
            const Step& s = c.steps[next++];
            EXPECT_EQ(levelOf(1), s.inside) << "frame " << f;
            EXPECT_EQ(levelOf(2), s.outside) << "frame " << f;
            EXPECT_EQ(levelOf(3), s.late) << "frame " << f;
        }
    }
}

// Which objects each alarm lists (an empty alarm as -1), frame by frame.
TEST(RuleDensity, AlarmsListTheMarkedObjectsOfTheFrame) {
    using Alarms = std::vector<std::pair<int, std::vector<int>>>;
    const Track inside{1, 500, 500}, outside{2, 960, 960};
    Track ended{3, 400, 400};
    ended.state = 3;
    struct Case {
        const char* what;
        RuleSpec spec;
        int frames;
        std::function<std::vector<Track>(int)> path;
        Alarms alarms;
        int max_alarm = 16;
    };
    RuleSpec unmasked = densityRule(0, 0, 0);
    unmasked.fn<zvivs_iaa_std_func_head_t>()->head.status = 0;
    unmasked.fn<zvivs_iaa_std_func_head_t>()->iaa_type = 0x2;  // people only
    Track vehicle{5, 300, 300};
    vehicle.type = 2;
    RuleSpec repeating = densityRule(1, 5, 1);
    repeating.fn<zvivs_funcfg_iaa_alert_region_t>()->repeat_sec = 1;
    const Case cases[] = {
        // counts nobody, so nobody is within 0 to 0: the third frame arms, the fourth alarms and
        // marks the people inside (not the vehicle)
        {"a mask without the in-region bit",
         unmasked,
         6,
         [=](int) {
             return std::vector<Track>{inside, outside, vehicle};
         },
         {{3, {1}}}},
        // the ended object is neither counted (one person is within 1 to 1) nor listed, although
        // the alarm marks it
        {"an object past engine state 2",
         densityRule(1, 1, 0),
         6,
         [=](int) {
             return std::vector<Track>{inside, ended};
         },
         {{3, {1}}}},
        // T = R = 1: the second frame within the bounds alarms, then every frame; a frame with
        // nobody counted gives an empty alarm although 0 is below the bounds
        {"every frame",
         densityRule(1, 10, 1, 1),
         7,
         [=](int f) {
             Track person = inside;
             if (f == 0 || f == 4) person.cx = person.cy = 960;
             return std::vector<Track>{person, outside};
         },
         {{0, {-1}}, {2, {1}}, {3, {1}}, {4, {-1}}, {6, {1}}}},
        // a person listed once and not counted since is not listed again
        {"a repeat lists who is marked now",
         repeating,
         50,
         [=](int f) {
             Track second{4, 600, 600};
             if (f > 25) second.cx = second.cy = 960;
             return std::vector<Track>{inside, second};
         },
         {{25, {1, 4}}, {49, {1}}}},
        // two alert slots for three people: the one left over stays marked and the repeat lists
        // it, although it has left the region since (the one listed and gone is not)
        {"a full alert list",
         repeating,
         50,
         [=](int f) {
             Track second{2, 600, 600}, third{3, 400, 400};
             if (f > 25) second.cx = second.cy = third.cx = third.cy = 960;
             return std::vector<Track>{inside, second, third};
         },
         {{25, {1, 2}}, {49, {1, 3}}},
         2},
    };
    for (const Case& c : cases) {
        ModuleRun run("iaa_alert_density", c.spec, c.max_alarm, 64);
        ASSERT_EQ(run.create(), 0);
        Alarms seen;
        for (int f = 0; f < c.frames; ++f) {
            ASSERT_EQ(run.frame(c.path(f)), 0) << c.what << " frame " << f;
            if (run.alerts() == 0) continue;
            std::vector<int> ids;
            for (int i = 0; i < run.alerts(); ++i) {
                ids.push_back(run.alert(i).obj_nr == 0 ? -1 : run.alertId(i));
                EXPECT_EQ(run.status(i), ZVIVS_IAA_ALARM_STATUS_IN_REGION) << c.what;
            }
            seen.emplace_back(f, ids);
        }
        EXPECT_EQ(seen, c.alarms) << c.what;
    }
}

TEST(RuleDensity, EveryFrameModeGivesEmptyAlarms) {
    ModuleRun run("iaa_alert_density", densityRule(1, 10, 1, 1), 16, 64);
    ASSERT_EQ(run.create(), 0);
    ASSERT_EQ(run.frame({}), 0);
    ASSERT_EQ(run.alerts(), 1);
    EXPECT_EQ(run.alert(0).obj_nr, 0);
    EXPECT_EQ(run.status(0), ZVIVS_IAA_ALARM_STATUS_IN_REGION);
    // without the every-frame mode nobody counted is no alarm
    ModuleRun plain("iaa_alert_density", densityRule(1, 10, 1, 0), 16, 64);
    ASSERT_EQ(plain.create(), 0);
    for (int f = 0; f < 5; ++f) {
        ASSERT_EQ(plain.frame({}), 0);
        EXPECT_EQ(plain.alerts(), 0) << f;
    }
}

namespace {

struct CongestionRule {
    std::vector<zvivs_numeric_alarm_t> entries;
    RuleSpec spec;
    explicit CongestionRule(std::vector<zvivs_numeric_alarm_t> e) : entries(std::move(e)) {
        spec = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                            ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE,
                            sizeof(zvivs_funcfg_iaa_numeric_analysis_rule_t), 0);
        spec.geo<zvivs_alert_region_info_t>()->alert_region =
            polyline({{50, 50}, {970, 50}, {970, 970}, {50, 970}});
        auto* f = spec.fn<zvivs_funcfg_iaa_numeric_analysis_rule_t>();
        std::memset(&f->size_filter, 0, sizeof f->size_filter);
        f->p_numeric_alarm_nr = static_cast<int32_t>(entries.size());
        f->p_numeric_alarm = entries.data();
    }
};

zvivs_numeric_alarm_t entry(int level, int mode, float t, int second = 0, int mode2 = 0,
                            float t2 = 0) {
    zvivs_numeric_alarm_t e{};
    e.byte_size = sizeof e;
    e.alarm_level = level;
    e.first_compare_mode = mode;
    e.first_num_threshold = t;
    e.second_mode_enable = second;
    e.second_compare_mode = mode2;
    e.second_num_threshold = t2;
    return e;
}

std::vector<Track> vehicles(int n) {
    std::vector<Track> t = group(1, n, 150, 150, 70, 10);
    for (Track& v : t) v.type = 2;
    return t;
}

}  // namespace

TEST(RuleCongestion, FirstMatchingEntryGivesLevelAndValue) {
    const struct {
        const char* what;
        std::vector<zvivs_numeric_alarm_t> entries;
        int vehicles;
        int level;  // 0: no alarm
    } cases[] = {
        {"ten at least ten", {entry(2, 5, 10)}, 10, 2},
        {"nine", {entry(2, 5, 10)}, 9, 0},
        {"order decides", {entry(1, 5, 5), entry(3, 5, 20)}, 25, 1},
        {"a later entry", {entry(1, 5, 20), entry(3, 5, 5)}, 10, 3},
        // ten entries that never match: an eleventh is not even tried
        {"an eleventh entry",
         {entry(1, 0, 0), entry(1, 0, 0), entry(1, 0, 0), entry(1, 0, 0), entry(1, 0, 0),
          entry(1, 0, 0), entry(1, 0, 0), entry(1, 0, 0), entry(1, 0, 0), entry(1, 0, 0),
          entry(7, 5, 1)},
         4,
         0},
        {"both tests", {entry(4, 5, 5, 1, 6, 10)}, 7, 4},
        {"both tests, too many", {entry(4, 5, 5, 1, 6, 10)}, 12, 0},
        {"either test, first mode invalid", {entry(5, 9, 0, 2, 5, 3)}, 4, 5},
        {"either test, the first holds", {entry(5, 5, 3, 2, 2, 0)}, 4, 5},
        {"either test, first mode invalid, the second fails", {entry(5, 9, 0, 2, 5, 10)}, 4, 0},
        {"both tests, second mode invalid", {entry(4, 5, 1, 1, 9, 0)}, 4, 0},
        {"unknown combination", {entry(6, 5, 1, 3, 5, 1)}, 4, 0},
        // each comparison mode, on either side of its threshold
        {"more than 10: 11", {entry(1, 1, 10)}, 11, 1},
        {"more than 10: 10", {entry(1, 1, 10)}, 10, 0},
        {"fewer than 5: 4", {entry(2, 2, 5)}, 4, 2},
        {"fewer than 5: 5", {entry(2, 2, 5)}, 5, 0},
        {"other than 7: 8", {entry(3, 3, 7)}, 8, 3},
        {"other than 7: 7", {entry(3, 3, 7)}, 7, 0},
        {"exactly 7: 7", {entry(4, 4, 7)}, 7, 4},
        {"exactly 7: 8", {entry(4, 4, 7)}, 8, 0},
        {"at most 3: 3", {entry(5, 6, 3)}, 3, 5},
        {"at most 3: 4", {entry(5, 6, 3)}, 4, 0},
        {"no mode", {entry(6, 0, 0)}, 4, 0},
    };
    for (const auto& c : cases) {
        CongestionRule rule(c.entries);
        ModuleRun run("iaa_alert_vehicle_congestion_level", rule.spec, 4, 64);
        ASSERT_EQ(run.create(), 0) << c.what;
        int alarms = 0, level = 0;
        float value = 0;
        const auto* head = static_cast<const balg_rule_handle_head_t*>(run.handle());
        for (int f = 0; f < 6; ++f) {
            ASSERT_EQ(run.frame(vehicles(c.vehicles)), 0);
            // a frame without an alarm leaves no decided alert behind
            if (run.alerts() == 0) {
                EXPECT_EQ(head->p_rule_output->p_alert_id[0], 0) << c.what << " frame " << f;
                EXPECT_EQ(head->p_rule_output->p_alert_status[0], 0) << c.what << " frame " << f;
            }
            for (int i = 0; i < run.alerts(); ++i) {
                ++alarms;
                EXPECT_EQ(f, 3) << c.what;  // T = 3: the fourth matching frame
                const auto* b = static_cast<const zvivs_funcfg_iaa_numeric_analysis_rule_t*>(
                    run.alert(i).function_info_ptr[0]);
                level = b->alarm_level;
                value = b->alarm_value;
                EXPECT_EQ(run.alert(i).obj_info[0]->id, 10000u);
                EXPECT_EQ(run.alert(i).obj_info[0]->type, 2);
            }
        }
        EXPECT_EQ(alarms, c.level ? 1 : 0) << c.what;
        if (c.level) {
            EXPECT_EQ(level, c.level) << c.what;
            EXPECT_EQ(value, static_cast<float>(c.vehicles)) << c.what;
        }
    }
}

// Only vehicles count: one the size filter rejects is not counted but widens the alarm's box; a
// person is neither counted nor in the box.
TEST(RuleCongestion, TheSizeFilterLimitsTheCountAndTheTypeTheBox) {
    CongestionRule rule({entry(2, 5, 2)});
    zvivs_iaa_size_filter_t& f =
        rule.spec.fn<zvivs_funcfg_iaa_numeric_analysis_rule_t>()->size_filter;
    f.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
    f.method = ZVIVS_FILTER_METHOD_AREA;
    f.filter_area = {0, 10000};
    ModuleRun run("iaa_alert_vehicle_congestion_level", rule.spec, 4, 64);
    ASSERT_EQ(run.create(), 0);
    std::vector<Track> t = vehicles(2);  // at (150, 150) and (220, 150)
    Track big{20, 600, 600};
    big.w = 200;
    big.h = 160;
    big.type = 2;
    t.push_back(big);
    t.push_back(Track{30, 850, 850});
    int alarms = 0;
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(run.frame(t), 0);
        if (run.alerts() == 0) continue;
        ++alarms;
        EXPECT_EQ(f, 3);
        const auto* b = static_cast<const zvivs_funcfg_iaa_numeric_analysis_rule_t*>(
            run.alert(0).function_info_ptr[0]);
        EXPECT_EQ(b->alarm_value, 2.0f);
        const int16_t* r = run.alert(0).obj_info[0]->rect;
        EXPECT_NEAR(r[0], 130, 3);
        EXPECT_NEAR(r[1], 110, 3);
        EXPECT_NEAR(r[2], 700, 3);
        EXPECT_NEAR(r[3], 680, 3);
    }
    EXPECT_EQ(alarms, 1);
}

// An entry that matches an empty region (at most 0) alarms with the fused object of the last frame
// that built one: all zero, id 0, when none ever did; else the box of the vehicles that have left
// the region since.
TEST(RuleCongestion, AnEmptyRegionAlarmsWithTheLastFusedObject) {
    for (const bool before : {false, true}) {
        CongestionRule rule({entry(3, 6, 0)});
        ModuleRun run("iaa_alert_vehicle_congestion_level", rule.spec, 4, 64);
        ASSERT_EQ(run.create(), 0);
        if (before) {
            // two vehicles at (150, 150) and (220, 150) for one frame: no match (2 > 0)
            ASSERT_EQ(run.frame(vehicles(2)), 0);
            ASSERT_EQ(run.alerts(), 0);
        }
        // then out of the region (or never there)
        std::vector<Track> out = vehicles(before ? 2 : 0);
        for (Track& v : out) v.cx = v.cy = 1000;
        int alarms = 0;
        for (int f = 0; f < 5; ++f) {
            ASSERT_EQ(run.frame(out), 0);
            if (run.alerts() == 0) continue;
            ++alarms;
            EXPECT_EQ(f, 3);
            const zvivs_pub_obj_info_t* o = run.alert(0).obj_info[0];
            EXPECT_EQ(o->id, before ? 10000u : 0u) << before;
            EXPECT_NEAR(o->rect[0], before ? 130 : 0, 2) << before;
            EXPECT_NEAR(o->rect[2], before ? 240 : 0, 2) << before;
            const auto* b = static_cast<const zvivs_funcfg_iaa_numeric_analysis_rule_t*>(
                run.alert(0).function_info_ptr[0]);
            EXPECT_EQ(b->alarm_level, 3);
            EXPECT_EQ(b->alarm_value, 0.0f);
        }
        EXPECT_EQ(alarms, 1) << before;
    }
}

TEST(RuleCongestion, GapsUpToOneSecondKeepTheMatchingCount) {
    // One entry (at least one vehicle), T = 3: two matching frames, then the vehicle is outside
    // the region for `gap` frames, then inside again.
    struct Case {
        int gap, alarm_frame;
    };
    for (const Case& c : {Case{25, 2 + 25 + 1}, Case{26, 2 + 26 + 3}}) {
        CongestionRule rule({entry(1, 5, 1)});
        ModuleRun run("iaa_alert_vehicle_congestion_level", rule.spec, 4, 64);
        ASSERT_EQ(run.create(), 0);
        std::vector<int> frames;
        for (int f = 0; f < 40; ++f) {
            std::vector<Track> t = vehicles(1);
            if (f >= 2 && f < 2 + c.gap) t[0].cx = t[0].cy = 1000;
            ASSERT_EQ(run.frame(t), 0);
            if (run.alerts() > 0) frames.push_back(f);
        }
        EXPECT_EQ(frames, std::vector<int>{c.alarm_frame}) << "gap " << c.gap;
    }
}

// The crowd and congestion handles carry the magic word 16 at their start and its second copy
// behind their records.
TEST(RuleCongestion, CrowdAndCongestionHandlesCarryTheirMagicWords) {
    CongestionRule congestion({entry(1, 5, 1)});
    const struct {
        const char* name;
        RuleSpec rule;
    } cases[] = {{"iaa_alert_rioter", crowdRule()},
                 {"iaa_alert_rioter_adapter", crowdRule(5, 5)},
                 {"iaa_alert_density", densityRule(1, 5, 0)},
                 {"iaa_alert_vehicle_congestion_level", congestion.spec}};
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.rule, 4, 64);
        ASSERT_EQ(run.create(), 0) << c.name;
        expectMagicWords(run, 16, c.name);
        // each judges one rule: a second one is refused
        ModuleRun two(c.name, c.rule, 4, 64);
        two.addRule(c.rule);
        EXPECT_EQ(two.create(), -15) << c.name;
    }
}

TEST(RuleCongestion, CommandTextsNameTheRegistryNameAndTheLogNameStaysShort) {
    BalgTbaOperatorFunc op{};
    ASSERT_EQ(GetOperatorFunc("iaa_alert_vehicle_congestion_level", &op), 0);
    balgtest::StdoutCapture out;
    EXPECT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_MEM, nullptr), -15);
    sub_lib_param p{};
    EXPECT_EQ(op.Control(nullptr, ZVIVS_ALG_CMD_MEM, &p), -15);
    EXPECT_EQ(op.Destroy(nullptr), 0);
    const std::string text = out.take();
    for (const char* line :
         {"iaa_alert_vehicle_congestion_level_control is null",
          "iaa_alert_vehicle_congestion_level_calc_memsize p_prm->p_mem_cfg is null",
          "[iaa_alert_v_c_l] function:iaa_alert_vehicle_congestion_level_destory"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The one alarm of the crowd and congestion modules fits an output of a single alert.
TEST(RuleCongestion, OneAlertOfCapacityHoldsTheAlarm) {
    CongestionRule congestion({entry(2, 5, 10)});
    const struct {
        const char* name;
        RuleSpec rule;
        std::vector<Track> objects;
        int frame;
    } cases[] = {{"iaa_alert_rioter", crowdRule(10), group(1, 3, 300, 300, 100), 4},
                 {"iaa_alert_vehicle_congestion_level", congestion.spec, vehicles(10), 3}};
    for (const auto& c : cases) {
        ModuleRun run(c.name, c.rule, 1, 64);
        ASSERT_EQ(run.create(), 0) << c.name;
        const std::vector<Track> objects = c.objects;
        auto seen = runPath(run, 8, [&objects](int) { return objects; });
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].frame, c.frame) << c.name;
        EXPECT_EQ(seen[0].id, 10000) << c.name;
    }
}
