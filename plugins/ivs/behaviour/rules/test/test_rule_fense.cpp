// The tripwire module on generated tracks: which of several objects' waiting snapshots an object
// takes at extreme sensitivity, and which touches of the other wire count after a crossing of the
// lower wire. The wires are horizontal, drawn left to right: walking down (y growing) crosses them
// left to right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "plugins/ivs/behaviour/rules/test/rule_harness.h"

using namespace rulestest;

namespace {

constexpr int kWarm = 30;

RuleSpec tripwire(uint32_t status, int sensity, int above_y = 400, int below_y = 600) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_FENSE, sizeof(zvivs_iaa_alert_fense_info_t),
                              ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION,
                              sizeof(zvivs_funcfg_iaa_fense_through_t), status);
    s.geo<zvivs_iaa_alert_fense_info_t>()->above_line = polyline({{100, above_y}, {900, above_y}});
    s.geo<zvivs_iaa_alert_fense_info_t>()->below_line = polyline({{100, below_y}, {900, below_y}});
    s.fn<zvivs_funcfg_iaa_fense_through_t>()->sensity = sensity;
    return s;
}

// The centre height of a walk in legs: it stands at `from` until frame `start`, then each leg
// moves it `step` a frame until it reaches the leg's end, and it stands at the last end.
struct Leg {
    int to, step;
};
int walk(int f, int from, int start, std::initializer_list<Leg> legs) {
    int y = from;
    int t = start;
    for (const Leg& leg : legs) {
        const int frames = (std::abs(leg.to - y) + leg.step - 1) / leg.step;
        if (f < t + frames) {
            const int moved = std::max(0, f - t) * leg.step;
            return leg.to > y ? std::min(y + moved, leg.to) : std::max(y - moved, leg.to);
        }
        y = leg.to;
        t += frames;
    }
    return y;
}

}  // namespace

// At extreme sensitivity four objects arm on the upper wire one after the other, so their
// snapshots wait in that order, but the second reaches the lower wire first. Each object takes its
// own snapshot out and leaves the others' in their order: each alarms once, when it reaches the
// lower wire, in the order it gets there.
TEST(RuleFenseQueue, EachObjectTakesItsOwnSnapshotOutOfSeveral) {
    ModuleRun run("iaa_alert_fense", tripwire(0x5, 900));
    ASSERT_EQ(run.create(), 0);
    const auto y = [](int id, int f) {
        switch (id) {
            case 1:
                return walk(f, 200, kWarm, {{800, 10}});
            case 2:  // arms after 1, then hurries down to just above the lower wire
                return walk(f, 200, kWarm + 2, {{450, 10}, {570, 30}, {800, 10}});
            default:
                return walk(f, 200, kWarm + 2 * (id - 1), {{800, 10}});
        }
    };
    const auto seen = runPath(run, 160, [&y](int f) {
        return std::vector<Track>{Track{1, 150, y(1, f)}, Track{2, 350, y(2, f)},
                                  Track{3, 550, y(3, f)}, Track{4, 750, y(4, f)}};
    });
    // the lower wire's box touches (80 high) in frames whose movement crosses it: the third takes
    std::map<int, int> takes;
    for (int id = 1; id <= 4; ++id) {
        int touching = 0;
        for (int f = 1; f < 160 && takes.count(id) == 0; ++f) {
            const int cy = y(id, f);
            if (cy > 600 && cy <= 640 && ++touching == 3) takes[id] = f;
        }
        ASSERT_EQ(takes.count(id), 1u) << id;
    }
    ASSERT_LT(takes[2], takes[1]);
    ASSERT_LT(takes[1], takes[3]);
    ASSERT_LT(takes[3], takes[4]);
    ASSERT_EQ(seen.size(), 4u);
    const int order[] = {2, 1, 3, 4};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].id, order[i]) << i;
        EXPECT_EQ(seen[i].frame, takes[order[i]]) << "object " << order[i];
        EXPECT_EQ(seen[i].status, ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT) << order[i];
    }
}

// With both directions an object that crosses the lower wire first alarms once its box has touched
// the upper wire in more than 3 frames after that crossing; touches before it do not count.
TEST(RuleFenseWires, LowerWireFirstCountsTheUpperWiresTouchesAfterTheCrossing) {
    const struct {
        const char* what;
        int from, to, h;
        int above_y;
        bool alarms;
    } cases[] = {
        // up from below, the box (80 high) reaching the upper wire long after the crossing, when
        // the direction count is far above 3: the touches decide the frame
        {"up from below", 800, 200, 80, 395, true},
        // standing between the wires, the box (300 high) on the upper wire, then down across the
        // lower wire, the box then clear of the upper wire
        {"down from between", 500, 800, 300, 400, false},
    };
    for (const auto& c : cases) {
        ModuleRun run("iaa_alert_fense", tripwire(0x5, 50, c.above_y));
        ASSERT_EQ(run.create(), 0) << c.what;
        const auto cy = [&c](int f) { return walk(f, c.from, kWarm, {{c.to, 10}}); };
        const auto seen = runPath(run, 120, [&](int f) {
            Track t{4, 500, cy(f)};
            t.h = c.h;
            return std::vector<Track>{t};
        });
        if (!c.alarms) {
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        int first_touch = -1;
        for (int f = kWarm; f < 120 && first_touch < 0; ++f)
            if (cy(f) - c.h / 2 <= c.above_y) first_touch = f;
        ASSERT_EQ(seen.size(), 1u) << c.what;
        EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT) << c.what;
        EXPECT_EQ(seen[0].frame, first_touch + 3) << c.what;
    }
}

// A crossing in a direction the rule does not watch starts no wire count: an object that crosses
// the upper wire upwards (left to right only is watched) and then stands with its box over the
// lower wire alarms only once it has crossed back down and touched the lower wire in 4 frames.
TEST(RuleFenseWires, AnUnwatchedCrossingStartsNoWireCount) {
    // the lower wire 5 off the box's 10-step path, so that the first touching frame is clear
    ModuleRun run("iaa_alert_fense", tripwire(ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT, 50, 400, 605));
    ASSERT_EQ(run.create(), 0);
    constexpr int kUp = kWarm + 12;  // from 500 up to 380
    constexpr int kDown = kUp + 20;  // standing tall at 380 until then
    const auto track = [](int f) {
        Track t{4, 500, 500};
        if (f < kUp) {
            t.cy = walk(f, 500, kWarm, {{380, 10}});
        } else if (f < kDown) {
            t.cy = 380;
            t.h = 460;  // the box reaches down over the lower wire
        } else {
            t.cy = walk(f, 380, kDown, {{800, 10}});
        }
        return t;
    };
    ASSERT_GE(track(kUp - 1).cy, 380);
    ASSERT_GT(track(kUp).cy + track(kUp).h / 2, 605);
    int first_touch = -1;
    for (int f = kDown; f < 140 && first_touch < 0; ++f)
        if (track(f).cy + 40 >= 605) first_touch = f;
    const auto seen = runPath(run, 140, [&track](int f) { return std::vector<Track>{track(f)}; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT);
    EXPECT_EQ(seen[0].frame, first_touch + 3);
}

// The upper wire's queue holds the snapshots of fifteen objects: with fifteen waiting every one
// alarms when it reaches the lower wire; a sixteenth arming drops the oldest snapshot, and the
// first object never alarms.
TEST(RuleFenseQueue, FifteenSnapshotsWaitTheOldestGoesFirst) {
    for (const int n : {15, 16}) {
        ModuleRun run("iaa_alert_fense", tripwire(0x5, 900));
        ASSERT_EQ(run.create(), 0);
        // each arms one frame after the last, all before the first reaches the lower wire
        const auto seen = runPath(run, 140, [n](int f) {
            std::vector<Track> t;
            for (int id = 1; id <= n; ++id)
                t.push_back(Track{id, 110 + 50 * (id - 1), walk(f, 200, kWarm + id, {{800, 10}})});
            return t;
        });
        std::vector<int> ids;
        for (const AlertSeen& a : seen) ids.push_back(a.id);
        std::vector<int> want;
        for (int id = n - 14; id <= n; ++id) want.push_back(id);
        EXPECT_EQ(ids, want) << n << " objects";
    }
}

// At extreme sensitivity an object walking up crosses the lower wire first (right to left), arms
// there and waits in the lower wire's queue; it takes its snapshot and alarms in the frame in which
// its box has touched the upper wire for the third time, not the fourth.
TEST(RuleFenseQueue, LowerWireFirstTakesItsSnapshotAtTheThirdTouchOfTheUpperWire) {
    ModuleRun run("iaa_alert_fense", tripwire(0x5, 900));
    ASSERT_EQ(run.create(), 0);
    // 30 a frame, so that its recent movement still crosses the lower wire at the upper one
    const auto y = [](int f) { return walk(f, 800, kWarm, {{200, 30}}); };
    int third = -1;
    for (int f = 1, touching = 0; f < 140 && third < 0; ++f)
        if (y(f) <= 440 && y(f) >= 360 && ++touching == 3) third = f;
    ASSERT_GT(third, 0);
    const auto seen = runPath(run, 140, [&y](int f) {
        return std::vector<Track>{Track{7, 500, y(f)}};
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, 7);
    EXPECT_EQ(seen[0].frame, third);
    EXPECT_EQ(seen[0].status, ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT);
}
