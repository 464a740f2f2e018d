// The road-events judgement on a driven clock: stay shots and their end events, the object types
// each rule takes, the idle event, the approach rule's reset on the third moving frame, fog once
// per distance, the thrown-object pedestrian match, the object part, the location and cascade
// steps, and the table edges.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/workflows/tred_engine.h"
#include "app/workflows/wkfl_bytes.h"

namespace {

struct Rule {
    uint8_t id, type;
    uint32_t p1 = 0, p2 = 0;
    uint8_t enable = 1, noLoc = 0;
    uint32_t points = 4;
};
std::vector<uint8_t> iset(const std::vector<Rule>& rules, int32_t count = -1) {
    std::vector<uint8_t> b(4 + TRED_RULE_BYTES * rules.size(), 0);
    const int32_t n = count < 0 ? static_cast<int32_t>(rules.size()) : count;
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* r = b.data() + 4 + TRED_RULE_BYTES * i;
        r[0] = rules[i].enable, r[1] = rules[i].id, r[2] = rules[i].type, r[6] = rules[i].noLoc;
        std::memcpy(r + 8, &rules[i].points, 4);
        std::memcpy(r + 132, &rules[i].p1, 4);
        std::memcpy(r + 136, &rules[i].p2, 4);
    }
    return b;
}
struct Shot {
    uint8_t ruleId;
    std::vector<uint32_t> intervals;  // interval k, k >= 1 (index 0 unused)
    std::vector<uint8_t> types;
};
std::vector<uint8_t> shots(const std::vector<Shot>& s, int32_t count = -1) {
    std::vector<uint8_t> b(4 + TRED_SHOT_BYTES * s.size(), 0);
    const int32_t n = count < 0 ? static_cast<int32_t>(s.size()) : count;
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < s.size(); ++i) {
        uint8_t* r = b.data() + 4 + TRED_SHOT_BYTES * i;
        const uint32_t c = static_cast<uint32_t>(s[i].types.size());
        std::memcpy(r, &c, 4);
        for (size_t k = 0; k < s[i].intervals.size(); ++k)
            std::memcpy(r + 4 + 4 * k, &s[i].intervals[k], 4);
        // A record without shots has no types to copy (and no buffer behind data()).
        if (!s[i].types.empty()) std::memcpy(r + 44, s[i].types.data(), s[i].types.size());
        r[54] = s[i].ruleId;
    }
    return b;
}

struct Ev {
    uint32_t ruleId, ruleType, word8, index, dect, state, objId, fog;
};

class Engine {
public:
    explicit Engine(uint8_t cascade = 0, uint8_t loc = 0, uint32_t fps = 10)
        : e(std::make_unique<TRED_ENGINE>()) {
        TRED_engineInit(e.get(), 0, cascade, loc, fps);
        buf.resize(TRED_HEAD_BYTES + TRED_RESULT_BYTES);
    }
    // One frame at time now with the tracker entries; returns its events.
    std::vector<Ev> frame(uint32_t now, const std::vector<TRED_TRACK>& tr, bool idle = false) {
        TRED_SEC s = sec();
        TRED_trackFrame(e.get(), tr.data(), static_cast<uint32_t>(tr.size()), now, &s);
        if (idle) TRED_idle(e.get(), &s);
        return read();
    }
    TRED_SEC sec() {
        TRED_SEC s{buf.data(), static_cast<uint32_t>(buf.size())};
        TRED_secInit(&s, 7);
        return s;
    }
    std::vector<Ev> read() {
        std::vector<Ev> out;
        const uint32_t n = WKFL_rd32(buf.data() + TRED_SEC_EVENTS);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* v = buf.data() + TRED_HEAD_BYTES + i * TRED_EVENT_BYTES;
            out.push_back({WKFL_rd32(v), WKFL_rd32(v + 4), WKFL_rd32(v + 8), WKFL_rd32(v + 12),
                           WKFL_rd32(v + 20), WKFL_rd32(v + 24), WKFL_rd32(v + 52),
                           WKFL_rd32(v + 76)});
        }
        return out;
    }
    std::unique_ptr<TRED_ENGINE> e;
    std::vector<uint8_t> buf;
};

TRED_TRACK track(uint32_t id, uint8_t state, uint64_t type, std::vector<int32_t> rules,
                 int16_t x = 400, int16_t y = 400, int16_t w = 60, int16_t h = 120) {
    TRED_TRACK t{};
    t.id = id, t.state = state, t.type = type;
    t.box[0] = x, t.box[1] = y, t.box[2] = static_cast<int16_t>(x + w),
    t.box[3] = static_cast<int16_t>(y + h);
    t.ruleNum = static_cast<uint32_t>(rules.size());
    for (size_t i = 0; i < rules.size(); ++i) t.ruleIds[i] = rules[i];
    return t;
}

// Runs the object in its rule every 100 ms from `from` to `to` (ms), collecting its alarm events
// with their times.
std::vector<std::pair<uint32_t, Ev>> stay(Engine& g, uint32_t id, uint64_t type, uint8_t rule,
                                          uint32_t from, uint32_t to) {
    std::vector<std::pair<uint32_t, Ev>> got;
    for (uint32_t t = from; t <= to; t += 100)
        for (const Ev& v : g.frame(t, {track(id, 2, type, {rule})}))
            if (v.word8 == 1) got.emplace_back(t, v);
    return got;
}

TEST(Tred_Stay, shotsAtFiveAndThreeSecondsThenNoThird) {
    Engine g;
    ASSERT_EQ(TRED_setRules(g.e.get(), iset({{3, 3, 5000}}).data(), 4 + TRED_RULE_BYTES), 0);
    ASSERT_EQ(TRED_setShots(g.e.get(), shots({{3, {0, 3000}, {2, 2}}}).data(), 4 + TRED_SHOT_BYTES),
              0);
    g.frame(1000, {track(9, 1, 1, {3})});  // new: taken, not judged
    auto got = stay(g, 9, 1, 3, 1100, 20000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, 6200u) << "first sighting 1100, more than 5000 ms later";
    EXPECT_EQ(got[0].second.index, 1u);
    EXPECT_EQ(got[0].second.dect, 1u) << "snap type 2";
    EXPECT_EQ(got[0].second.state, 1u);
    EXPECT_EQ(got[0].second.objId, 9u);
    EXPECT_EQ(got[1].first, 9400u) << "next sighting 6300, more than 3000 ms later";
    EXPECT_EQ(got[1].second.index, 2u);
}

// The shot record is the first one of the rule id, whatever its count: a table that lists the
// rule first with no shots gives that rule no shots, and the later entry is not used.
TEST(Tred_Stay, theFirstShotRecordOfTheRuleHoldsEvenWithNoShots) {
    Engine g;
    ASSERT_EQ(TRED_setRules(g.e.get(), iset({{3, 3, 1000}}).data(), 4 + TRED_RULE_BYTES), 0);
    ASSERT_EQ(TRED_setShots(g.e.get(), shots({{3, {}, {}}, {3, {0, 500}, {2, 2}}}).data(),
                            4 + 2 * TRED_SHOT_BYTES),
              0);
    g.frame(1000, {track(9, 1, 1, {3})});
    EXPECT_TRUE(stay(g, 9, 1, 3, 1100, 8000).empty());
    // The same entry second: the first one, with its two shots, is used.
    Engine h;
    ASSERT_EQ(TRED_setRules(h.e.get(), iset({{3, 3, 1000}}).data(), 4 + TRED_RULE_BYTES), 0);
    ASSERT_EQ(TRED_setShots(h.e.get(), shots({{3, {0, 500}, {2, 2}}, {3, {}, {}}}).data(),
                            4 + 2 * TRED_SHOT_BYTES),
              0);
    h.frame(1000, {track(9, 1, 1, {3})});
    EXPECT_EQ(stay(h, 9, 1, 3, 1100, 8000).size(), 2u);
}

// The snap type of each shot: 1 locates (location list, locate mode, detect state 4), 2 reports at
// once but not while the object waits at the head of the location list (detect state 1), 3
// locates with detect state 0.
TEST(Tred_Stay, snapTypesDecideTheLocationListAndTheDetectState) {
    Engine g(0, 1);
    TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
    TRED_setShots(g.e.get(), shots({{3, {0, 0, 0}, {1, 2, 3}}}).data(), 4 + TRED_SHOT_BYTES);
    g.frame(0, {track(6, 1, 1, {3})});
    auto first = stay(g, 6, 1, 3, 100, 500);
    ASSERT_EQ(first.size(), 1u) << "the second shot waits while the object heads the list";
    EXPECT_EQ(first[0].second.index, 1u);
    EXPECT_EQ(first[0].second.dect, 4u);
    EXPECT_EQ(g.e->mode, TRED_MODE_LOCATE);
    EXPECT_NE(TRED_locHead(g.e.get()), nullptr);
    TRED_SEC s = g.sec();
    TRED_located(g.e.get(), &s);
    auto rest = stay(g, 6, 1, 3, 600, 900);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].second.index, 2u);
    EXPECT_EQ(rest[0].second.dect, 1u) << "snap type 2";
    EXPECT_EQ(rest[1].second.index, 3u);
    EXPECT_EQ(rest[1].second.dect, 0u) << "snap type 3";
    EXPECT_EQ(g.e->mode, TRED_MODE_LOCATE);
    EXPECT_NE(TRED_locHead(g.e.get()), nullptr);
}

// A shot that finds the section full is undone: it leaves the location list and the locate mode
// and comes at the next frame with room.
TEST(Tred_Stay, aShotDroppedOnAFullSectionComesAgain) {
    Engine g(0, 1);
    TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
    TRED_setShots(g.e.get(), shots({{3, {}, {1}}}).data(), 4 + TRED_SHOT_BYTES);
    g.frame(0, {track(6, 1, 1, {3})});
    EXPECT_TRUE(g.frame(100, {track(6, 2, 1, {3})}).empty()) << "first sighting";
    TRED_SEC s = g.sec();
    const uint8_t other[TRED_EVENT_BYTES] = {};
    for (uint32_t i = 0; i < TRED_MAX_EVENTS; ++i) ASSERT_EQ(TRED_secAddEvent(&s, other), 0);
    const TRED_TRACK t = track(6, 2, 1, {3});
    TRED_trackFrame(g.e.get(), &t, 1, 200, &s);
    EXPECT_EQ(g.read().size(), static_cast<size_t>(TRED_MAX_EVENTS)) << "no room for the shot";
    EXPECT_EQ(g.e->mode, TRED_MODE_ANALYSE);
    EXPECT_EQ(TRED_locHead(g.e.get()), nullptr);
    const auto again = g.frame(300, {track(6, 2, 1, {3})});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].index, 1u);
    EXPECT_EQ(again[0].objId, 6u);
    EXPECT_EQ(g.e->mode, TRED_MODE_LOCATE);
}

// The approach rule 4 (type 4, parameter 2) with its shots: the second shot, far away, keeps the
// vehicle judged after the first.
void approachRule(Engine& g) {
    TRED_setRules(g.e.get(), iset({{4, 4, 0, 2}}).data(), 4 + TRED_RULE_BYTES);
    TRED_setShots(g.e.get(), shots({{4, {0, 100000}, {2, 2}}}).data(), 4 + TRED_SHOT_BYTES);
}

// A vehicle that is not yet static moves when its newest centre lies more than 200 squared units
// from the oldest of the six newest: creeping 2 units a frame (100) it settles and alarms, 3 units
// a frame (225) it never settles.
TEST(Tred_Approach, aVehicleSettlesOnlyWithinTwoHundredSquaredUnits) {
    const struct {
        int16_t step;
        int alarmAt;
    } cases[] = {{2, 11}, {3, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step);
        Engine g(0, 0, 1);
        approachRule(g);
        int at = -1;
        for (int i = 0; i < 20 && at < 0; ++i) {
            const uint8_t st = i == 0 ? 1 : 2;
            const auto x = static_cast<int16_t>(300 + c.step * i);
            for (const Ev& v :
                 g.frame(100 * static_cast<uint32_t>(i), {track(20, st, 2, {4}, x, 300, 100, 60),
                                                          track(21, st, 1, {}, 320, 300, 20, 40)}))
                if (v.ruleType == 4 && v.state == 1) at = i;
        }
        EXPECT_EQ(at, c.alarmAt);
    }
}

TEST(Tred_Stay, lostBeforeTheLastShotEndsTheAlarmLostAfterItDoesNot) {
    for (const bool early : {true, false}) {
        Engine g;
        TRED_setRules(g.e.get(), iset({{3, 3, 500}}).data(), 4 + TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{3, {0, 1000}, {2, 2}}}).data(), 4 + TRED_SHOT_BYTES);
        g.frame(0, {track(4, 1, 1, {3})});
        stay(g, 4, 1, 3, 100, early ? 1000 : 3000);
        const auto ev = g.frame(5000, {track(4, 3, 1, {3})});
        if (early) {
            ASSERT_EQ(ev.size(), 1u);
            EXPECT_EQ(ev[0].state, 2u);
            EXPECT_EQ(ev[0].dect, 1u);
            EXPECT_EQ(ev[0].index, 1u);
        } else {
            EXPECT_TRUE(ev.empty());
        }
        EXPECT_EQ(TRED_objectCount(g.e.get()), 0u);
    }
}

TEST(Tred_Stay, eachRuleTakesItsObjectTypes) {
    struct Case {
        uint8_t ruleType;
        uint64_t objType;
        bool alarms;
    } cases[] = {{1, 1, false}, {1, 27, true}, {1, 80, true}, {2, 27, false},
                 {2, 28, true}, {3, 1, true},  {3, 2, false}};
    for (const Case& c : cases) {
        Engine g;
        TRED_setRules(g.e.get(), iset({{5, c.ruleType, 0}}).data(), 4 + TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{5, {}, {2}}}).data(), 4 + TRED_SHOT_BYTES);
        g.frame(0, {track(1, 1, c.objType, {5})});
        EXPECT_EQ(!stay(g, 1, c.objType, 5, 100, 600).empty(), c.alarms)
            << int(c.ruleType) << "/" << c.objType;
    }
}

TEST(Tred_Idle, firstEnabledRuleOrTypeOneWithoutRules) {
    Engine g;
    auto ev = g.frame(0, {}, true);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].dect, 7u);
    EXPECT_EQ(ev[0].ruleId, 0u);
    EXPECT_EQ(ev[0].ruleType, 1u);
    TRED_setRules(g.e.get(), iset({{2, 1, 0, 0, 0}, {6, 3}}).data(), 4 + 2 * TRED_RULE_BYTES);
    ev = g.frame(100, {}, true);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].ruleId, 6u);
    EXPECT_EQ(ev[0].ruleType, 3u);
    // an object whose alarm still waits for shots keeps the idle event away
    TRED_setShots(g.e.get(), shots({{6, {0, 100000}, {2, 2}}}).data(), 4 + TRED_SHOT_BYTES);
    g.frame(200, {track(3, 1, 1, {6})});
    stay(g, 3, 1, 6, 300, 500);
    EXPECT_TRUE(g.frame(600, {track(3, 2, 1, {6})}, true).empty());
}

TEST(Tred_Approach, pedestrianAtAStillVehicleAlarmsAndTheThirdMoveClearsIt) {
    Engine g(0, 0, 1);  // one frame a second: parameter 2 x 1 approach frames
    approachRule(g);
    g.frame(0, {track(20, 1, 2, {4}, 300, 300, 100, 60), track(21, 1, 1, {}, 320, 300, 20, 40)});
    std::vector<Ev> alarms;
    uint32_t t = 100;
    for (int i = 0; i < 20; ++i, t += 100)
        for (const Ev& v : g.frame(t, {track(20, 2, 2, {4}, 300, 300, 100, 60),
                                       track(21, 2, 1, {}, 320, 300, 20, 40)}))
            alarms.push_back(v);
    ASSERT_EQ(alarms.size(), 1u) << "after ten centres and more than two approach frames";
    EXPECT_EQ(alarms[0].ruleType, 4u);
    EXPECT_EQ(alarms[0].state, 1u);
    // two frames 30 units away count as moving but keep it; the third in a row clears the alarm
    std::vector<Ev> after;
    for (int i = 0; i < 3; ++i, t += 100)
        for (const Ev& v : g.frame(t, {track(20, 2, 2, {4}, 330, 300, 100, 60)}))
            after.push_back(v);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].state, 2u) << "end event of the moved vehicle";
}

// A static vehicle moves when its centre lies more than 800 squared units from its reference
// point: three frames at exactly 800 keep its alarm, three at 801 end it.
TEST(Tred_Approach, aStaticVehicleMovesBeyond800SquaredUnits) {
    const struct {
        int16_t dx, dy;
        bool ends;
    } cases[] = {{20, 20, false}, {24, 15, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Engine g(0, 0, 1);
        approachRule(g);
        g.frame(0,
                {track(20, 1, 2, {4}, 300, 300, 100, 60), track(21, 1, 1, {}, 320, 300, 20, 40)});
        size_t alarms = 0;
        uint32_t t = 100;
        for (int i = 0; i < 20; ++i, t += 100)
            alarms += g.frame(t, {track(20, 2, 2, {4}, 300, 300, 100, 60),
                                  track(21, 2, 1, {}, 320, 300, 20, 40)})
                          .size();
        ASSERT_EQ(alarms, 1u);
        std::vector<Ev> after;
        for (int i = 0; i < 3; ++i, t += 100)
            for (const Ev& v : g.frame(t, {track(20, 2, 2, {4}, static_cast<int16_t>(300 + c.dx),
                                                 static_cast<int16_t>(300 + c.dy), 100, 60)}))
                after.push_back(v);
        ASSERT_EQ(after.size(), c.ends ? 1u : 0u);
        if (c.ends) {
            EXPECT_EQ(after[0].state, 2u);
        }
    }
}

TEST(Tred_Approach, pedestrianWithinTheSquareRootOfTwoWidthsCountsAndMoreThanTheLimitAlarms) {
    // The vehicle's centre is (350, 330) and its width 100: a pedestrian counts when its centre
    // lies at a squared distance below 2 x 100 x 100. The ring is full at the tenth frame
    // (index 9); parameter 2 x one frame a second = 2, so the third counting frame alarms.
    struct Case {
        const char* what;
        int16_t pedY;  // top of the 20 x 40 pedestrian box at x 440 (centre x 450)
        int alarmAt;   // frame index of the alarm, -1 for none
    } cases[] = {{"squared distance 19801: counts", 409, 11},
                 {"squared distance 20000: does not", 410, -1}};
    for (const Case& c : cases) {
        Engine g(0, 0, 1);
        approachRule(g);
        int at = -1;
        for (int i = 0; i < 20 && at < 0; ++i) {
            const uint8_t st = i == 0 ? 1 : 2;
            for (const Ev& v : g.frame(100 * static_cast<uint32_t>(i),
                                       {track(20, st, 2, {4}, 300, 300, 100, 60),
                                        track(21, st, 1, {}, 440, c.pedY, 20, 40)}))
                if (v.ruleType == 4 && v.state == 1) at = i;
        }
        EXPECT_EQ(at, c.alarmAt) << c.what;
    }
}

TEST(Tred_Fog, levelTwoAlarmsOnceAMinuteLevelOneNever) {
    Engine g;
    TRED_setRules(g.e.get(), iset({{8, 6, 2, 60}}).data(), 4 + TRED_RULE_BYTES);
    std::vector<uint32_t> at;
    for (uint32_t t = 0; t <= 130000; t += 5000) {
        TRED_SEC s = g.sec();
        TRED_fog(g.e.get(), 60 / 25, t, &s);
        for (const Ev& v : g.read()) {
            EXPECT_EQ(v.fog, 2u);
            at.push_back(t);
        }
    }
    EXPECT_EQ(at, (std::vector<uint32_t>{65000, 130000}))
        << "the last-alarm time starts at 0: the first minute of the clock keeps its distance";
    // Later on the clock the first alarm comes at once.
    Engine late;
    TRED_setRules(late.e.get(), iset({{8, 6, 2, 60}}).data(), 4 + TRED_RULE_BYTES);
    std::vector<uint32_t> lateAt;
    for (uint32_t t = 3600000; t <= 3665000; t += 5000) {
        TRED_SEC s = late.sec();
        TRED_fog(late.e.get(), 2, t, &s);
        if (!late.read().empty()) lateAt.push_back(t);
    }
    EXPECT_EQ(lateAt, (std::vector<uint32_t>{3600000, 3665000}));
    Engine h;
    TRED_setRules(h.e.get(), iset({{8, 6, 2, 60}}).data(), 4 + TRED_RULE_BYTES);
    TRED_SEC s = h.sec();
    TRED_fog(h.e.get(), 49 / 25, 0, &s);
    EXPECT_TRUE(h.read().empty());
}

TEST(Tred_Thrown, aMatchedPedestrianEndsTheAlertsEventsBeforeStay) {
    Engine g;
    TRED_setRules(g.e.get(), iset({{5, 5}}).data(), 4 + TRED_RULE_BYTES);
    const TRED_DET dets[] = {{1, 1, 2, {500, 500, 540, 600}}, {2, 5, 2, {100, 100, 120, 120}}};
    const TRED_ALERT_OBJ alerts[] = {
        {5, 30, 5, 1, {100, 100, 120, 120}},  // matches the article itself: kept
        {9, 31, 5, 1, {0, 0, 10, 10}},        // no such rule: skipped
        {5, 32, 5, 1, {508, 508, 532, 592}},  // inside the pedestrian: ends the frame
        {5, 33, 5, 1, {700, 700, 720, 720}},
    };
    TRED_SEC s = g.sec();
    TRED_thrownAlerts(g.e.get(), alerts, 4, dets, 2, &s);
    const auto ev = g.read();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].objId, 30u);
    EXPECT_EQ(ev[0].dect, 1u);
    EXPECT_EQ(WKFL_rd32(g.buf.data() + TRED_SEC_ALERTS_TAKEN), 1u);
    EXPECT_EQ(WKFL_rd32(g.buf.data() + TRED_SEC_BODY_LEN), TRED_EVENT_BYTES);
}

// The match with a detection allows 9 units on each edge, in either direction: an alert box
// whose one edge lies 9 outside the pedestrian's matches it, one 10 outside does not and stays an
// event; likewise for the pedestrian inside a larger alert box.
TEST(Tred_Thrown, aMatchAllowsNineUnitsOnEachEdge) {
    const struct {
        int16_t box[4];
        bool matched;
    } cases[] = {
        {{491, 520, 520, 580}, true}, {{490, 520, 520, 580}, false},  // left
        {{520, 520, 549, 580}, true}, {{520, 520, 550, 580}, false},  // right
        {{510, 491, 530, 580}, true}, {{510, 490, 530, 580}, false},  // top
        {{510, 520, 530, 609}, true}, {{510, 520, 530, 610}, false},  // bottom
        {{509, 450, 600, 650}, true}, {{510, 450, 600, 650}, false},  // the pedestrian inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.box[0] << "," << c.box[1] << "," << c.box[2] << "," << c.box[3]);
        Engine g;
        TRED_setRules(g.e.get(), iset({{5, 5}}).data(), 4 + TRED_RULE_BYTES);
        const TRED_DET dets[] = {{1, 1, 2, {500, 500, 540, 600}}};
        const TRED_ALERT_OBJ alerts[] = {{5, 40, 5, 1, {c.box[0], c.box[1], c.box[2], c.box[3]}},
                                         {5, 41, 5, 1, {100, 100, 120, 120}}};
        TRED_SEC s = g.sec();
        TRED_thrownAlerts(g.e.get(), alerts, 2, dets, 1, &s);
        EXPECT_EQ(g.read().size(), c.matched ? 0u : 2u);
    }
}

TEST(Tred_Section, objectPartHoldsAHundredWithCentresTimesEight) {
    Engine g;
    std::vector<TRED_DET> d(120);
    for (uint32_t i = 0; i < d.size(); ++i)
        d[i] = {i + 1, i == 0 ? 2u : 1u, 2, {100, 200, 161, 300}};
    TRED_SEC s = g.sec();
    TRED_objectPart(&s, TRED_KIND_ROAD, d.data(), static_cast<uint32_t>(d.size()));
    const uint8_t* p = g.buf.data() + TRED_HEAD_BYTES;
    EXPECT_EQ(p[0], 0x94);
    EXPECT_EQ(p[4], 100);
    EXPECT_EQ(WKFL_rd16(p + 2), TRED_OBJ_HEAD_BYTES + 100 * TRED_OBJ_BYTES);
    EXPECT_EQ(WKFL_rd32(g.buf.data() + TRED_SEC_OBJ_LEN),
              TRED_OBJ_HEAD_BYTES + 100 * TRED_OBJ_BYTES);
    const uint8_t* o = p + TRED_OBJ_HEAD_BYTES;
    EXPECT_EQ(o[8], 16) << "type 2 is written as 16";
    EXPECT_EQ(WKFL_rd32(o + 12), 1u);
    EXPECT_EQ(o[4], 1);
    EXPECT_EQ(WKFL_rd16(o + 10), 28);
    EXPECT_EQ(o[16], 2) << "the plug-in's state word";
    const uint8_t fixed[5] = {0x84, 16, 0, 1, 0};
    EXPECT_EQ(std::memcmp(o + 20, fixed, 5), 0) << "the record's constant bytes";
    EXPECT_EQ(WKFL_rd16s(o + 28), 130 * 8);
    EXPECT_EQ(WKFL_rd16s(o + 30), 250 * 8);
    EXPECT_EQ(WKFL_rd16s(o + 32), 30 * 8) << "half width rounded toward zero";
    EXPECT_EQ(WKFL_rd16s(o + 34), 50 * 8);
}

TEST(Tred_Locate, snapTypeOneLocatesThenReportsAndSwitchesOff) {
    Engine g(0, 1);
    TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
    TRED_setShots(g.e.get(), shots({{3, {}, {1}}}).data(), 4 + TRED_SHOT_BYTES);
    g.frame(0, {track(6, 1, 1, {3})});
    auto got = stay(g, 6, 1, 3, 100, 300);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second.dect, 4u) << "location follows";
    EXPECT_EQ(g.e->mode, TRED_MODE_LOCATE);
    ASSERT_NE(TRED_locHead(g.e.get()), nullptr);
    TRED_SEC s = g.sec();
    EXPECT_EQ(TRED_located(g.e.get(), &s), 1) << "no no-location flag: the workflow switches off";
    const auto ev = g.read();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].dect, 6u);
    EXPECT_TRUE(TRED_wantsSnap(&s));
    EXPECT_EQ(g.e->mode, TRED_MODE_ANALYSE);
    EXPECT_EQ(TRED_locHead(g.e.get()), nullptr);
}

TEST(Tred_Cascade, verdictThreeUnlinksAndSixtySecondsWithoutOneEndTheAlarm) {
    for (const bool answered : {true, false}) {
        Engine g(2, 0);
        TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{3, {}, {1}}}).data(), 4 + TRED_SHOT_BYTES);
        g.frame(0, {track(6, 1, 1, {3})});
        ASSERT_EQ(stay(g, 6, 1, 3, 100, 200).size(), 1u);
        EXPECT_EQ(g.e->mode, TRED_MODE_ANALYSE) << "the master waits for the slave instead";
        EXPECT_EQ(TRED_linkState(g.e.get(), 6, 3, 2, 3), -1) << "wrong shot index";
        if (answered) {
            EXPECT_EQ(TRED_linkState(g.e.get(), 6, 3, 1, 3), 0);
            g.frame(300, {track(6, 2, 1, {3})});
            EXPECT_EQ(TRED_locHead(g.e.get()), nullptr);
        } else {
            EXPECT_TRUE(g.frame(60100, {track(6, 2, 1, {3})}).empty());
            const auto ev = g.frame(60300, {track(6, 2, 1, {3})});
            ASSERT_FALSE(ev.empty());
            EXPECT_EQ(ev[0].state, 2u);
            EXPECT_EQ(TRED_locHead(g.e.get()), nullptr);
        }
    }
}

// The tracker keeps its ids over a new rule table, which empties the object list: an id it still
// follows (state 2) takes a new record and alarms as a new object would.
TEST(Tred_Stay, anObjectFollowedOverANewRuleTableAlarmsAgain) {
    Engine g;
    TRED_setRules(g.e.get(), iset({{3, 3, 300}}).data(), 4 + TRED_RULE_BYTES);
    TRED_setShots(g.e.get(), shots({{3, {}, {2}}}).data(), 4 + TRED_SHOT_BYTES);
    g.frame(0, {track(9, 1, 1, {3})});
    TRED_setRules(g.e.get(), iset({{3, 3, 300}}).data(), 4 + TRED_RULE_BYTES);
    ASSERT_EQ(TRED_objectCount(g.e.get()), 0u);
    const auto got = stay(g, 9, 1, 3, 100, 1000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 500u) << "first sighting 100, more than 300 ms later";
    EXPECT_EQ(TRED_objectCount(g.e.get()), 1u);
}

// With every record taken, a new id ends the frame's record updates: the records listed after it
// keep their old boxes, and the frame says it failed.
TEST(Tred_Tables, aFullObjectPoolEndsTheFramesRecordUpdates) {
    Engine g;
    std::vector<TRED_TRACK> all;
    for (uint32_t id = 1; id <= TRED_MAX_OBJS; ++id) all.push_back(track(id, 1, 1, {}));
    g.frame(0, all);
    ASSERT_EQ(TRED_objectCount(g.e.get()), TRED_MAX_OBJS);
    const std::vector<TRED_TRACK> next = {track(500, 1, 1, {}), track(1, 2, 1, {}, 10, 20)};
    TRED_SEC s = g.sec();
    EXPECT_EQ(TRED_trackFrame(g.e.get(), next.data(), 2, 100, &s), -1);
    EXPECT_EQ(TRED_objectCount(g.e.get()), TRED_MAX_OBJS);
    for (const TRED_OBJ& o : g.e->objs) {
        if (o.inUse && o.id == 1) {
            EXPECT_EQ(o.box[0], 400) << "not updated after the failure";
        }
    }
}

TEST(Tred_Tables, countsAboveTwentyFourAndShortBodiesKeepTheOldTables) {
    Engine g;
    ASSERT_EQ(TRED_setRules(g.e.get(), iset({{1, 3}}).data(), 4 + TRED_RULE_BYTES), 0);
    std::vector<Rule> many(25, Rule{2, 1});
    EXPECT_EQ(TRED_setRules(g.e.get(), iset(many).data(), 4 + 25 * TRED_RULE_BYTES), -1);
    EXPECT_EQ(TRED_setRules(g.e.get(), iset({{2, 1}}, 2).data(), 4 + TRED_RULE_BYTES), -1)
        << "count past the body";
    Rule wide{2, 1};
    wide.points = 31;
    EXPECT_EQ(TRED_setRules(g.e.get(), iset({wide}).data(), 4 + TRED_RULE_BYTES), -1);
    EXPECT_EQ(g.e->rulesTotal, 1u);
    EXPECT_EQ(g.e->rules[0].ruleId, 1u);
    std::vector<Shot> s25(25, Shot{1, {}, {2}});
    EXPECT_EQ(TRED_setShots(g.e.get(), shots(s25).data(), 4 + 25 * TRED_SHOT_BYTES), -1);
    EXPECT_EQ(TRED_setShots(g.e.get(), shots({{1, {}, std::vector<uint8_t>(11, 2)}}).data(),
                            4 + TRED_SHOT_BYTES),
              -1);
}

// A second object's shot waits while another object waits on the location list when its snap
// type locates (1 or 3); snap type 2 needs no location and is taken at once.
TEST(Tred_Stay, locatingShotsWaitWhileAnotherObjectIsBeingLocated) {
    for (const uint8_t snap : {1, 3, 2}) {
        SCOPED_TRACE(testing::Message() << "snap type " << static_cast<int>(snap));
        Engine g(0, 1);
        TRED_setRules(g.e.get(), iset({{3, 3, 0}, {5, 3, 300}}).data(), 4 + 2 * TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{3, {}, {1}}, {5, {}, {snap}}}).data(),
                      4 + 2 * TRED_SHOT_BYTES);
        g.frame(0, {track(6, 1, 1, {3}), track(7, 1, 1, {5}, 700)});
        std::vector<Ev> second;
        for (uint32_t t = 100; t <= 1000; t += 100)
            for (const Ev& v : g.frame(t, {track(6, 2, 1, {3}), track(7, 2, 1, {5}, 700)}))
                if (v.objId == 7) second.push_back(v);
        ASSERT_NE(TRED_locHead(g.e.get()), nullptr);
        EXPECT_EQ(TRED_locHead(g.e.get())->id, 6u) << "the first object is being located";
        EXPECT_EQ(second.size(), snap == 2 ? 1u : 0u);
    }
}

// With a location service a cascade master locates as any camera does: the mode switches to
// locate and no slave verdict is awaited.
TEST(Tred_Cascade, withALocationServiceTheMasterLocatesItself) {
    Engine g(2, 1);
    TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
    TRED_setShots(g.e.get(), shots({{3, {}, {1}}}).data(), 4 + TRED_SHOT_BYTES);
    // Late on the clock: a slave verdict awaited from the clock's zero would have timed out.
    g.frame(100000, {track(6, 1, 1, {3})});
    ASSERT_EQ(stay(g, 6, 1, 3, 100100, 100200).size(), 1u);
    EXPECT_EQ(g.e->mode, TRED_MODE_LOCATE);
    ASSERT_NE(TRED_locHead(g.e.get()), nullptr);
    EXPECT_EQ(TRED_locHead(g.e.get())->alarms[3].linkState, 0u) << "no slave verdict awaited";
    EXPECT_TRUE(g.frame(100300, {track(6, 2, 1, {3})}).empty()) << "nor a verdict's time-out";
    ASSERT_NE(TRED_locHead(g.e.get()), nullptr);
    EXPECT_EQ(TRED_locHead(g.e.get())->id, 6u);
}

// The end event of a lost object always carries detect state 1, whatever the snap type of the
// shot that was taken before.
TEST(Tred_Stay, theEndEventOfALostObjectHasDetectStateOne) {
    for (const uint8_t snap : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "snap type " << static_cast<int>(snap));
        Engine g(0, 1);
        TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{3, {0, 100000}, {snap, snap}}}).data(),
                      4 + TRED_SHOT_BYTES);
        g.frame(0, {track(6, 1, 1, {3})});
        ASSERT_EQ(stay(g, 6, 1, 3, 100, 300).size(), 1u);
        const auto end = g.frame(400, {track(6, 3, 1, {3})});
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0].state, 2u);
        EXPECT_EQ(end[0].dect, 1u);
        EXPECT_EQ(TRED_locHead(g.e.get()), nullptr) << "the lost object left the location list";
    }
}

// An object keeps up to 24 rule ids of its tracker entry: a rule at the 24th place is judged, one
// at the 25th is not.
TEST(Tred_Tables, anObjectKeepsTwentyFourRuleIds) {
    for (const size_t place : {24u, 25u}) {
        SCOPED_TRACE(testing::Message() << "rule at place " << place);
        Engine g;
        TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{3, {}, {2}}}).data(), 4 + TRED_SHOT_BYTES);
        std::vector<int32_t> ids;
        for (size_t i = 1; i < place; ++i) ids.push_back(static_cast<int32_t>(100 + i));
        ids.push_back(3);
        g.frame(0, {track(6, 1, 1, ids)});
        size_t got = 0;
        for (uint32_t t = 100; t <= 500; t += 100) got += g.frame(t, {track(6, 2, 1, ids)}).size();
        EXPECT_EQ(got, place == 24 ? 1u : 0u);
    }
}

// The fog alarm belongs to the first enabled fog rule: a disabled one before it is passed over.
TEST(Tred_Fog, theFirstEnabledFogRuleAlarms) {
    Engine g;
    Rule off{7, 6, 0, 0};
    off.enable = 0;
    TRED_setRules(g.e.get(), iset({off, {9, 6, 2, 0}}).data(), 4 + 2 * TRED_RULE_BYTES);
    TRED_SEC s = g.sec();
    TRED_fog(g.e.get(), 1, 3600000, &s);
    EXPECT_TRUE(g.read().empty()) << "level 1 is below the enabled rule's parameter 1 of 2";
    s = g.sec();
    TRED_fog(g.e.get(), 2, 3600000, &s);
    const auto ev = g.read();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].ruleId, 9u);
    EXPECT_EQ(ev[0].ruleType, 6u);
}

// Every person or vehicle type under an article ends the frame's alerts; other detected types
// (an article, type 5) do not.
TEST(Tred_Thrown, theTypesThatMakeAnAlertDoubtful) {
    const struct {
        uint32_t type;
        bool ends;
    } cases[] = {{1, true}, {2, true}, {17, true}, {27, true}, {28, true}, {5, false}, {80, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "detection type " << c.type);
        Engine g;
        TRED_setRules(g.e.get(), iset({{5, 5}}).data(), 4 + TRED_RULE_BYTES);
        const TRED_DET dets[] = {{1, c.type, 2, {500, 500, 540, 600}}};
        const TRED_ALERT_OBJ alerts[] = {{5, 40, 5, 1, {510, 520, 530, 580}},
                                         {5, 41, 5, 3, {100, 100, 120, 120}}};
        TRED_SEC s = g.sec();
        TRED_thrownAlerts(g.e.get(), alerts, 2, dets, 1, &s);
        ASSERT_EQ(g.read().size(), c.ends ? 0u : 2u);
        if (!c.ends) {  // each event carries its object's own state
            EXPECT_EQ(WKFL_rd32(g.buf.data() + TRED_HEAD_BYTES + 60), 1u);
            EXPECT_EQ(WKFL_rd32(g.buf.data() + TRED_HEAD_BYTES + TRED_EVENT_BYTES + 60), 3u);
        }
    }
}

// An object whose alarm has taken every shot no longer holds the idle event back; one still
// waiting for a shot does.
TEST(Tred_Idle, onlyAnAlarmStillWaitingForShotsHoldsTheIdleEventBack) {
    for (const size_t n : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << n << " shots");
        Engine g;
        TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{3, {0, 100000}, std::vector<uint8_t>(n, 2)}}).data(),
                      4 + TRED_SHOT_BYTES);
        g.frame(0, {track(6, 1, 1, {3})});
        ASSERT_EQ(stay(g, 6, 1, 3, 100, 300).size(), 1u);
        const auto ev = g.frame(400, {track(6, 2, 1, {3})}, true);
        ASSERT_EQ(ev.size(), n == 1 ? 1u : 0u);
        if (n == 1) {
            EXPECT_EQ(ev[0].dect, 7u);
            EXPECT_EQ(ev[0].ruleId, 3u);
        }
    }
}

// A slave that reports a failed recognition (6, 7 or 9) ends the alarm at once, without the
// minute's time-out; the object leaves the location list.
TEST(Tred_Cascade, aFailedVerdictEndsTheAlarmAtOnce) {
    for (const uint32_t verdict : {6u, 7u, 9u}) {
        SCOPED_TRACE(testing::Message() << "verdict " << verdict);
        Engine g(2, 0);
        TRED_setRules(g.e.get(), iset({{3, 3, 0}}).data(), 4 + TRED_RULE_BYTES);
        TRED_setShots(g.e.get(), shots({{3, {}, {1}}}).data(), 4 + TRED_SHOT_BYTES);
        g.frame(0, {track(6, 1, 1, {3})});
        ASSERT_EQ(stay(g, 6, 1, 3, 100, 200).size(), 1u);
        ASSERT_EQ(TRED_linkState(g.e.get(), 6, 3, 1, verdict), 0);
        const auto ev = g.frame(300, {track(6, 2, 1, {3})});
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev[0].state, 2u);
        EXPECT_EQ(TRED_locHead(g.e.get()), nullptr);
    }
}

}  // namespace
