// The road-events workflow through "ICRT"/"IDLT" with the traffic stand-in: its configuration
// edges, a pedestrian's stay alarm with its snapshot, fog, idle events and the object part read
// by the section's layout, an alarm asking for location on a channel without a location
// service, and every frame given back once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/workflows/test/TrafficEventsEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/tred_engine.h"
#include "app/workflows/workflow_road.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kRoad = 72;

class RoadEnv : public EventsEnv {
public:
    explicit RoadEnv(const std::string& script, uint32_t ptzMask = 0)
        : EventsEnv(pd(ptzMask), svc(), kRoad, "alg/tredCfg/cfg.json", script) {}
    static std::string pd(uint32_t mask) {
        return R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneRoadEvent",
            "cfgFilePath": "./alg/tredCfg/cfg.json", "ptzCtrlChnMask": )" +
               std::to_string(mask) + R"(, "cascadeType": 0}]}]})";
    }
    static std::string svc() {
        return R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneRoadEvent",
            "service": "Tred", "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video":
            {"mode": "polling", "fps": 25, "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180,
            "imgFormat": "NV21"}]}}]})";
    }
};

struct RRule {
    uint8_t id, type;
    uint32_t p1 = 0, p2 = 0;
};
std::vector<uint8_t> iset(const std::vector<RRule>& rules, int32_t count = -1) {
    std::vector<uint8_t> b(4 + TRED_RULE_BYTES * (rules.empty() ? 1 : rules.size()), 0);
    const int32_t n = count < 0 ? static_cast<int32_t>(rules.size()) : count;
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* r = b.data() + 4 + TRED_RULE_BYTES * i;
        r[0] = 1, r[1] = rules[i].id, r[2] = rules[i].type;
        const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
        const uint32_t pn = 4;
        std::memcpy(r + 8, &pn, 4);
        std::memcpy(r + 12, pts, sizeof pts);
        std::memcpy(r + 132, &rules[i].p1, 4);
        std::memcpy(r + 136, &rules[i].p2, 4);
    }
    return b;
}
std::vector<uint8_t> shot(uint8_t ruleId, uint8_t snapType, int32_t count = 1) {
    std::vector<uint8_t> b(4 + TRED_SHOT_BYTES * (count > 0 ? static_cast<size_t>(count) : 1), 0);
    std::memcpy(b.data(), &count, 4);
    const uint32_t one = 1;
    std::memcpy(b.data() + 4, &one, 4);
    b[4 + 44] = snapType;
    b[4 + 54] = ruleId;
    return b;
}

// Creates the workflow with `rules` and the snapshot set-up of rule 3 (`snapType`) and switches
// the analysis on; `from` is the place of the records before the switch-on, so its first records
// count.
void startRoad(RoadEnv& env, const std::vector<uint8_t>& rules, uint8_t snapType, size_t& from) {
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), rules), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, snapType)), 0);
    from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
}

// The next `n` records after `from` (waiting up to 60 s for them).
std::vector<std::vector<uint8_t>> nextRecords(RoadEnv& env, int n, size_t& from) {
    return env.until(
        60000, [n, k = 0](const std::vector<uint8_t>&) mutable { return ++k >= n; }, &from);
}

uint32_t events(const std::vector<uint8_t>& r) {
    return u32(r.data() + TRED_SEC_EVENTS);
}
const uint8_t* ev(const std::vector<uint8_t>& r, uint32_t i) {
    return r.data() + TRED_HEAD_BYTES + i * TRED_EVENT_BYTES;
}
const uint8_t* withDect(const std::vector<uint8_t>& r, uint32_t ds) {
    for (uint32_t i = 0; i < events(r) && i < TRED_MAX_EVENTS; ++i)
        if (u32(ev(r, i) + 20) == ds && u32(ev(r, i) + 4) != 6) return ev(r, i);
    return nullptr;
}

// A pedestrian standing in the picture, with a visibility figure of 60 (fog level 2).
const char* kPedestrian =
    R"({"byIndex": [{"from": 0, "to": 100000000, "visibility": 60, "objects": [
    {"id": 5, "class": 1, "state": 2, "rect": [480, 400, 540, 600]},
    {"id": 6, "class": 3, "state": 2, "rect": [10, 10, 50, 50]}]}]})";

TEST(Road_Config, commandEdges) {
    RoadEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    EXPECT_NE(envOfLast().find("tredCfg/cfg.json"), std::string::npos);
    EXPECT_EQ(envOfLast().find("_overseas"), std::string::npos);
    std::vector<RRule> r25(25, RRule{1, 3});
    std::vector<uint8_t> gnrl(4 + 48, 0);
    const uint32_t three = 3;
    std::memcpy(gnrl.data(), &three, 4);
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 4), "print");
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 20), "result");
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 36), "on");
    struct Case {
        const char* what;
        uint32_t tag;
        std::vector<uint8_t> body;
        int rc;
    } cases[] = {
        {"25 rules", T('I', 'S', 'E', 'T'), iset(r25), -1},
        {"count past the body", T('I', 'S', 'E', 'T'), iset({{1, 3}}, 3), -1},
        {"two rules", T('I', 'S', 'E', 'T'), iset({{1, 3}, {2, 6}}), 0},
        {"25 shots", T('S', 'H', 'O', 'T'), shot(1, 2, 25), -1},
        {"a shot", T('S', 'H', 'O', 'T'), shot(1, 2), 0},
        {"SGTS outside the cascade", T('S', 'G', 'T', 'S'), std::vector<uint8_t>(16, 0), -1},
        {"unknown", T('Q', 'Q', 'Q', 'Q'), {1, 2, 3, 4}, 0},
        {"GNRL print result on", T('G', 'N', 'R', 'L'), gnrl, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(env.send(c.tag, c.body), c.rc) << c.what;
    EXPECT_GE(env.log.count("rules Out of range:25"), 1);
    EXPECT_GE(env.log.count("printResult = 1"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Road_Config, theEnableDrivesTheFeedAndDecidesWhetherFramesReachThePlugin) {
    RoadEnv env("[]");
    expectEnableDrivesTheFeed(WKFL_tredRow(), kRoad);
}

TEST(Road_Results, stayAlarmFogIdleAndObjects) {
    RoadEnv env(kPedestrian);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3, 3, 300}, {8, 6, 2, 60}})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, 2)), 0);
    ASSERT_EQ(env.send(T('G', 'N', 'R', 'L'), words({"print", "yuvinfo", "on"})), 0);
    size_t from = env.an.received();  // before the switch-on: the idle frames before the alarm
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = env.until(
        60000, [](const std::vector<uint8_t>& r) { return withDect(r, 1) != nullptr; }, &from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* a = withDect(recs.back(), 1);
    ASSERT_NE(a, nullptr) << "the pedestrian's stay alarm";
    EXPECT_EQ(u32(a), 3u);
    EXPECT_EQ(u32(a + 4), 3u);
    EXPECT_EQ(u32(a + 12), 1u);
    EXPECT_EQ(u32(a + 24), 1u);
    EXPECT_EQ(u32(a + 56), 1u) << "object type";
    EXPECT_GE(env.log.count("Send Snap, frameSeq"), 1);
    EXPECT_GE(env.log.count(",color_space=15,yAddrV="), 1) << "each frame's image record";
    uint32_t fog = 0, idle = 0;
    for (const auto& r : recs) {
        for (uint32_t i = 0; i < events(r); ++i) {
            if (u32(ev(r, i) + 4) == 6) {
                ++fog;
                EXPECT_EQ(u32(ev(r, i) + 76), 2u);
            }
            if (u32(ev(r, i) + 20) == 7) ++idle;
        }
        // the object part after the events: the pedestrian and the type-3 object is dropped
        const uint8_t* p = r.data() + TRED_HEAD_BYTES + events(r) * TRED_EVENT_BYTES;
        ASSERT_GE(r.size(), TRED_HEAD_BYTES + events(r) * TRED_EVENT_BYTES + TRED_OBJ_HEAD_BYTES);
        EXPECT_EQ(p[0], 0x94);
        EXPECT_EQ(p[4], 1);
        EXPECT_EQ(u32(r.data() + TRED_SEC_BODY_LEN),
                  events(r) * TRED_EVENT_BYTES + u32(r.data() + TRED_SEC_OBJ_LEN));
    }
    EXPECT_EQ(fog, 1u) << "fog once within its 60 s";
    EXPECT_GT(idle, 0u) << "frames before the alarm carry the idle event";
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

// 101 detections of type 5 (a road-event type): the object part holds the first 100 and says so.
TEST(Road_Results, theObjectPartHoldsTheFirstHundredDetections) {
    std::string objects;
    for (int i = 0; i < 101; ++i) {
        const int x = 10 + 6 * (i % 50), y = 10 + 60 * (i / 50);
        objects += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(100 + i) +
                   R"(, "class": 5, "state": 2, "rect": [)" + std::to_string(x) + ", " +
                   std::to_string(y) + ", " + std::to_string(x + 4) + ", " + std::to_string(y + 4) +
                   "]}";
    }
    RoadEnv env(R"({"byIndex": [{"from": 0, "to": 100000000, "objects": [)" + objects + "]}]}");
    size_t from = 0;
    ASSERT_NO_FATAL_FAILURE(startRoad(env, iset({{3, 3, 300}}), 2, from));
    const auto recs = nextRecords(env, 3, from);
    ASSERT_GE(recs.size(), 3u);
    for (const auto& r : recs) {
        ASSERT_GE(r.size(), TRED_HEAD_BYTES + events(r) * TRED_EVENT_BYTES + TRED_OBJ_HEAD_BYTES);
        EXPECT_EQ(r[TRED_HEAD_BYTES + events(r) * TRED_EVENT_BYTES + 4], 100);
    }
    EXPECT_GE(env.log.count("Too Much Obj."), 1);
    EXPECT_EQ(env.destroy(), 0);
}

// Only detections in state 1 or 2 reach the tracker: a pedestrian reported in state 0 stands in
// the region without an alarm.
TEST(Road_Results, aDetectionOutsideStatesOneAndTwoIsNotTracked) {
    RoadEnv env(R"({"byIndex": [{"from": 0, "to": 100000000, "objects": [
        {"id": 5, "class": 1, "state": 0, "rect": [480, 400, 540, 600]}]}]})");
    size_t from = 0;
    ASSERT_NO_FATAL_FAILURE(startRoad(env, iset({{3, 3, 0}}), 2, from));
    const auto quiet = nextRecords(env, 40, from);
    ASSERT_GE(quiet.size(), 40u);
    for (const auto& r : quiet) EXPECT_EQ(withDect(r, 1), nullptr);
    EXPECT_EQ(env.destroy(), 0);
}

// A region of two points is no region for the tracker: the pedestrian whose centre lies on its
// line never alarms, while the same rule with a third point alarms.
TEST(Road_Results, aTwoPointRegionIsNotTracked) {
    RoadEnv env(kPedestrian);
    std::vector<uint8_t> rules = iset({{3, 3, 0}});
    auto points = [&rules](std::vector<int16_t> xy) {
        const uint32_t n = static_cast<uint32_t>(xy.size() / 2);
        std::memcpy(rules.data() + 4 + 8, &n, 4);
        std::memcpy(rules.data() + 4 + 12, xy.data(), xy.size() * 2);
    };
    points({0, 500, 1023, 500});
    size_t from = 0;
    ASSERT_NO_FATAL_FAILURE(startRoad(env, rules, 2, from));
    const auto quiet = nextRecords(env, 40, from);
    ASSERT_GE(quiet.size(), 40u);
    for (const auto& r : quiet) EXPECT_EQ(withDect(r, 1), nullptr) << "no alarm on a line";
    points({0, 500, 1023, 500, 512, 1023});
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), rules), 0);
    const auto recs = env.until(
        60000, [](const std::vector<uint8_t>& r) { return withDect(r, 1) != nullptr; }, &from);
    ASSERT_FALSE(recs.empty());
    EXPECT_NE(withDect(recs.back(), 1), nullptr) << "the region of three points alarms";
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Road_Locate, withoutALocationServiceTheAlarmReportsWithoutMoving) {
    RoadEnv env(kPedestrian);
    size_t from = 0;
    ASSERT_NO_FATAL_FAILURE(startRoad(env, iset({{3, 3, 300}}), 1, from));
    auto recs = env.until(
        60000, [](const std::vector<uint8_t>& r) { return withDect(r, 6) != nullptr; }, &from);
    bool located = false, asked = false;
    for (const auto& r : recs) {
        if (withDect(r, 4) != nullptr) asked = true;
        if (withDect(r, 6) != nullptr) located = true;
    }
    EXPECT_TRUE(asked) << "the alarm that asks for location";
    EXPECT_TRUE(located) << "the located event follows without a move";
    EXPECT_GE(env.log.count("no location service, report without moving"), 1);
    // afterwards the workflow is switched off until the next "IVEN"
    OSA_msleep(300);
    const uint64_t s0 = kitStats()[0];
    OSA_msleep(400);
    EXPECT_EQ(kitStats()[0], s0);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

TEST(Road_Locate, snapTypeOneMovesThePtzThenReportsTheLocatedView) {
    RoadEnv env(kPedestrian, 1);
    ASSERT_EQ(env.create(), 0);
    const uint32_t scal[4] = {0, 0, 0, 0};  // staff type 0: the object at 30 percent
    ASSERT_EQ(env.send(T('S', 'C', 'A', 'L'),
                       std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(scal),
                                            reinterpret_cast<const uint8_t*>(scal) + 16)),
              0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3, 3, 300}})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, 1)), 0);
    size_t from = env.an.received();  // before the switch-on: its first records count
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = env.until(
        15000, [](const std::vector<uint8_t>& r) { return withDect(r, 6) != nullptr; }, &from);
    bool asked = false;
    const uint8_t* done = nullptr;
    for (const auto& r : recs) {
        asked = asked || withDect(r, 4) != nullptr;
        if (withDect(r, 6) != nullptr) done = withDect(r, 6);
    }
    EXPECT_TRUE(asked);
    ASSERT_NE(done, nullptr) << "the located event after the move";
    EXPECT_EQ(u32(done), 3u);
    EXPECT_EQ(u32(done + 12), 1u) << "the shot it belongs to";
    EXPECT_GE(env.log.count("start location,obj pos"), 1);
    EXPECT_GE(env.log.count("Send Snap, frameSeq"), 1);
    EXPECT_EQ(env.log.count("report without moving"), 0);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

class ThrowEnv : public EventsEnv {
public:
    explicit ThrowEnv(const std::string& script)
        : EventsEnv(pd(), svc(), 55, "alg/articleCfg/cfg/article_config.json", script) {
        // loaded here by its path, so the service's bare-name open finds it also where the run
        // path does not apply (a sanitizer's dlopen)
        static void* held = ::dlopen(WKFL_TEST_ARTICLE_TRAFFIC_PLUGIN, RTLD_NOW);
        EXPECT_NE(held, nullptr);
    }
    static std::string pd() {
        return R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneTrafficThrow",
            "ptzCtrlChnMask": 0, "cascadeType": 0}]}]})";
    }
    static std::string svc() {
        return R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneTrafficThrow",
            "service": "Tred", "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video":
            {"mode": "polling", "fps": 25, "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180,
            "imgFormat": "NV21"}]}}]})";
    }
};

TEST(Road_Thrown, articleAlertsBecomeEventsUnlessTheyMatchAPedestrian) {
    // images 0-39: an alert on the article; from 40 on the alert's box lies on the pedestrian
    ThrowEnv env(R"({"byIndex": [
        {"from": 0, "to": 100000000, "objects": [{"id": 5, "class": 1, "state": 2, "rect": [480, 400, 540, 600]},
                                               {"id": 6, "class": 5, "state": 2, "rect": [100, 100, 130, 130]}]},
        {"from": 0, "to": 39, "alarms": [{"rule": 5, "objects": [{"id": 40, "type": 5, "rect": [100, 100, 130, 130]}]}]},
        {"from": 40, "to": 100000000, "alarms": [{"rule": 5, "objects": [{"id": 41, "type": 5, "rect": [485, 405, 535, 595]}]}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{5, 5}})), 0);
    EXPECT_GE(env.log.count("IAA ruleNum:1"), 1);
    size_t from = env.an.received();  // before the switch-on: its first records count
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    uint32_t thrown = 0, silent = 0;
    env.until(
        60000,
        [&](const std::vector<uint8_t>& r) {
            EXPECT_EQ(u32(r.data() + TRED_SEC_ALERTS_TAKEN), 1u);
            const uint8_t* p = r.data() + TRED_HEAD_BYTES + events(r) * TRED_EVENT_BYTES;
            EXPECT_EQ(p[0], 0x85) << "thrown objects keep every detection";
            EXPECT_EQ(p[4], 2);
            bool alert = false;
            for (uint32_t i = 0; i < events(r); ++i)
                if (u32(ev(r, i) + 16) == 1) {
                    alert = true;
                    EXPECT_EQ(u32(ev(r, i)), 5u);
                    EXPECT_EQ(u32(ev(r, i) + 52), 40u);
                    EXPECT_EQ(u32(ev(r, i) + 20), 1u);
                }
            if (alert)
                ++thrown;
            else if (thrown > 0 && withDect(r, 7) != nullptr)
                ++silent;  // the pedestrian match leaves the frame without alert events
            return silent >= 5;
        },
        &from);
    EXPECT_GT(thrown, 0u);
    EXPECT_GE(silent, 5u);
    EXPECT_GE(env.log.count("maybe invalid alarm"), 1);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

}  // namespace
}  // namespace wkfltest
