// The water-affairs workflow: the reading filter, the level window and the ruler scale step on
// their own, and the workflow through "ICRT"/"IDLT" with the stand-in water plug-in and the PTZ
// stand-in (the far snapshot's zoom-out and return, a rule set without an enabled rule, the
// console's parameter text limit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_was.h"
#include "platform/ptz/ptz.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

// A script that gives `reading` in every frame.
std::string everyFrame(const char* reading) {
    return std::string(R"({"script": [{"from": 0, "to": 100000, )") + reading + "}]}";
}
// The PTZ at the tests' position (map zoom 0: no move), the workflow created and the rule set
// sent.
void startWithRule(SceneEnv& env, const std::vector<uint8_t>& rule) {
    PTZ_SIM_setPosition(0, 2000, 300, 10);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(kTagIsetS, rule), 0);
}

TEST(WasFilter, meanWithinTwoDeviations) {
    WKFL_WAS_FILTER f{};
    WAS_setFilterLen(&f, 60);
    float v = 0;
    for (float x : {1.0f, 1.0f, 1.0f, 100.0f}) v = WAS_filter(&f, x);
    EXPECT_NEAR(v, 25.75f, 1e-4);  // deviation about 42.9: every reading stays
    WAS_setFilterLen(&f, 0);
    EXPECT_EQ(WAS_filter(&f, 7.5f), 7.5f);
    WAS_setFilterLen(&f, 200);
    EXPECT_EQ(f.len, WAS_FILTER_MAX);
    // A full filter drops its oldest reading: {1, 100}, then {3, 100}, then {3, 5}.
    WAS_setFilterLen(&f, 2);
    for (float x : {1.0f, 100.0f, 3.0f}) v = WAS_filter(&f, x);
    EXPECT_NEAR(v, 51.5f, 1e-4);
    EXPECT_NEAR(WAS_filter(&f, 5.0f), 4.0f, 1e-4);
    // A reading exactly two deviations from the mean is kept: {0, 0, 0, 0, 10} has mean 2 and
    // deviation 4, so 10 sits on the bound.
    WAS_setFilterLen(&f, 5);
    for (float x : {0.0f, 0.0f, 0.0f, 0.0f, 10.0f}) v = WAS_filter(&f, x);
    EXPECT_NEAR(v, 2.0f, 1e-6);
    // Below the mean the bound is two deviations as well: {2, 2, 2, 0} has mean 1.5 and
    // deviation about 0.87, so 0 lies between one and two deviations under it and is kept.
    WAS_setFilterLen(&f, 4);
    for (float x : {2.0f, 2.0f, 2.0f, 0.0f}) v = WAS_filter(&f, x);
    EXPECT_NEAR(v, 1.5f, 1e-6);
}

TEST(WasLevel, windowOfFiveReadings) {
    struct Case {
        const char* what;
        std::vector<int> flags;  // 1 normal, 2 drowned, 3 exposed
        uint8_t state;
    } cases[] = {
        {"four drowned then normal", {2, 2, 2, 2, 1}, 1},
        {"five drowned", {2, 2, 2, 2, 2}, 2},
        {"equal counts expose", {2, 2, 3, 3, 3}, 3},
        {"two and two and the fifth drowned", {2, 3, 2, 3, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WKFL_WAS_LEVEL l{0, 0, 5, 0, 0};
        int done = 0;
        for (int f : c.flags) done += WKFL_wasLevelStep(&l, f);
        EXPECT_EQ(l.state, c.state);
        EXPECT_EQ(done, c.state == 1 ? 0 : 1);
        EXPECT_EQ(l.drown + l.expose + l.keep, 0);
    }
    WKFL_WAS_LEVEL l{0, 0, 4, 0, 0};
    for (int f : {2, 2, 3, 3}) WKFL_wasLevelStep(&l, f);
    EXPECT_EQ(l.state, 3);  // equal counts give exposed
}

TEST(WasRuler, scaleSteps) {
    EXPECT_NEAR(WKFL_wasRulerStep(300, 2.0f), 0.37f, 1e-6);
    EXPECT_NEAR(WKFL_wasRulerStep(120, 1.0f), 0.83f, 1e-6);
    EXPECT_NEAR(WKFL_wasRulerStep(80, 1.5f), 1.5f, 1e-6);  // k = 0: the span
    // k = 6 ties (7 and 7): only a smaller quotient stops, at k = 5 (9 above 8).
    EXPECT_NEAR(WKFL_wasRulerStep(350, 0.5f), 0.09f, 1e-6);
    // The rounding unit grows with the span: 10 from 1000 hundredths, 100, then 1000.
    EXPECT_NEAR(WKFL_wasRulerStep(300, 20.0f), 3.7f, 1e-5);
    EXPECT_NEAR(WKFL_wasRulerStep(300, 200.0f), 37.0f, 1e-4);
    EXPECT_NEAR(WKFL_wasRulerStep(300, 2000.0f), 370.0f, 1e-3);
}

// ---- through the core --------------------------------------------------------------------------
const SceneSpec kWas{"videoAnalyseSceneWaterMonitor", 42,    "Was", WKFL_TEST_WAS_PLUGIN,
                     "libzvivs_sdk_water_debug.so",   "was", "",    true};

std::string wasPd() {
    return R"("algLibPath": "./alg/libzvivs_sdk_water_debug.so", "cfgFilePath": "./alg/was/cfg.json")";
}

std::vector<uint8_t> depositRule(uint8_t enable, uint32_t count = 1, uint32_t interval = 0) {
    std::vector<uint8_t> b(WAS_ISET_BYTES, 0);
    std::memcpy(b.data(), &count, 4);
    uint8_t* e = b.data() + 8;
    e[0] = enable, e[1] = 3, e[2] = 2;
    const uint16_t n = 4;
    std::memcpy(e + 8, &n, 2);
    const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    std::memcpy(e + 16, pts, sizeof pts);
    const uint32_t ratio = 30;
    std::memcpy(e + 136, &ratio, 4);
    std::memcpy(e + 140, &interval, 4);
    return b;
}

std::vector<uint8_t> farSnapshot() {
    std::vector<uint8_t> b(16, 0);
    b[0] = 1, b[8] = 3, b[9] = 2, b[10] = 1, b[11] = 2;
    return b;
}

class WasEnv : public SceneEnv {
public:
    explicit WasEnv(int32_t zoom)
        : SceneEnv(kWas, wasPd(), R"({"script": [{"from": 0, "to": 100000, "ratio": 40}]})",
                   kScene) {
        PTZ_SIM_setPosition(0, 2000, 300, zoom);
    }
    void start(const std::vector<uint8_t>& rule) {
        ASSERT_EQ(create(), 0);
        ASSERT_EQ(send(IVF_TAG('S', 'P', 'S', 'G'), farSnapshot()), 0);
        ASSERT_EQ(send(kTagIsetS, rule), 0);
        std::vector<uint8_t> en(4, 0);
        en[0] = 1;
        ASSERT_EQ(send(kTagIvenS, en), 0);
    }
};

TEST(Was, farSnapshotZoomsOutSnapsAndReturns) {
    for (int32_t zoom : {100, 10}) {  // map zoom 317 and 0
        SCOPED_TRACE(zoom);
        WasEnv env(zoom);
        env.start(depositRule(1));
        auto blocks = env.collect(zoom == 100 ? 6000 : 1500, 12);
        for (const char* step :
             {"runMode 1 -> 2", "runMode 2 -> 3", "runMode 3 -> 4", "runMode 4 -> 1"})
            EXPECT_EQ(env.log.count(step), 1) << step;
        int far = 0, alarms = 0;
        for (const Block& b : blocks) {
            ASSERT_EQ(b.bytes.size(), 136u);
            const uint8_t* ev = b.bytes.data() + 48;
            if (ev[0] == 1) ++alarms;
            if (ev[1] == 2) ++far;
        }
        EXPECT_EQ(far, 1);
        EXPECT_EQ(alarms, 2);  // the alarm and its far snapshot; interval 0 allows one alarm
        EXPECT_GE(env.log.count("[0] deposit ratio:40.000000 deltaTime:"), 1);
        EXPECT_EQ(env.log.count("[0] deposit alarm ratio:40.000000 snapType:0"), 1);
        EXPECT_EQ(env.log.count("ptz control failed"), 0);
        if (zoom == 100) {
            EXPECT_GE(env.log.count("isBusy:1"),
                      1);  // the head moved, frames were skipped meanwhile
            // Out to zoom value 10, back to the stored map zoom.
            EXPECT_EQ(env.log.count(", Z:10), zoomType:1"), 1);
            EXPECT_EQ(env.log.count("), zoomType:3"), 1);
        } else {
            EXPECT_EQ(env.log.count("isBusy:1"), 0);  // a stored zoom of 0 moves nothing
        }
        int32_t z = 0;
        ASSERT_EQ(getZoomValue(0, &z), 0);
        EXPECT_NEAR(z, zoom, 1);  // back where it was (the zoom map rounds)
        ASSERT_EQ(env.destroy(), 0);
        auto st = env.stats();
        EXPECT_GT(st[0], 0u);
        EXPECT_EQ(st[0], st[1]);
    }
}

TEST(Was, ruleSetsWithoutAnEnabledRuleParkTheWorkflow) {
    for (auto rule : {depositRule(0), depositRule(1, 0)}) {
        WasEnv env(10);
        env.start(rule);
        auto blocks = env.collect(400, 12);
        EXPECT_TRUE(blocks.empty());
        EXPECT_GE(env.log.count("Run mode 0 is invalid"), 1);
    }
}

// ---- frames, rule changes and the console -------------------------------------------------------
uint32_t framesOut() {
    ZVOP_SCENE_STATS st{};
    return ZVOP_SCENE_stats(0, &st) == 0 ? st.delivered - st.released : 0;
}

// The ten frame records go round: results go on well past ten frames, and every frame the
// workflow took is handed back once, whether the plug-in analysed it or refused it.
TEST(Was, frameRecordsGoRoundAndEveryFrameIsReturnedOnce) {
    for (const char* cfg :
         {R"({"script": [{"from": 0, "to": 100000, "ratio": 10}]})",
          R"({"refuseEvery": 2, "script": [{"from": 0, "to": 100000, "ratio": 10}]})"}) {
        SCOPED_TRACE(cfg);
        SceneEnv env(kWas, wasPd(), cfg, kScene);
        ASSERT_NO_FATAL_FAILURE(startWithRule(env, depositRule(1)));
        ASSERT_EQ(env.enable(1), 0);
        size_t n = 0;
        auto blocks = env.collect(20000, -1, [&n](const Block&) { return ++n >= 30; });
        EXPECT_GE(blocks.size(), 30u);
        for (const Block& b : blocks) {
            ASSERT_EQ(b.bytes.size(), 136u);
            EXPECT_EQ(b.bytes[48], 0);  // under the alarm ratio
        }
        ASSERT_EQ(env.enable(0), 0);
        EXPECT_TRUE(waitUntil([] { return framesOut() == 0; }, 10000)) << framesOut();
        ASSERT_EQ(env.destroy(), 0);
    }
}

// The workflow driven by hand: the formats and feed controls it asks the channel for, the frames
// it hands back, and an empty result queue.
TEST(Was, commandsReachTheChannelAndIdleFramesGoBackAtOnce) {
    SceneEnv env(kWas, wasPd(), R"({"script": [{"from": 0, "to": 100000, "ratio": 10}]})", kScene);
    PTZ_SIM_setPosition(0, 2000, 300, 10);
    DirectRow w(WKFL_wasRow(), kWas.scene);
    ASSERT_EQ(w.create(), 0);
    WKFL_FRAME_REC d = w.frame(7, 4);
    EXPECT_EQ(w.process(&d), 0);  // no rule, not enabled: straight back
    EXPECT_TRUE(w.released(7));
    ASSERT_EQ(w.configBody(kTagIsetS, depositRule(1)), 0);
    d = w.frame(8, 4);
    EXPECT_EQ(w.process(&d), 0);  // a rule but not enabled
    EXPECT_TRUE(w.released(8));
    ASSERT_EQ(w.config(kTagSfmtS, {640, 360}), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    d = w.frame(9, 4);
    EXPECT_EQ(w.process(&d), 0);
    EXPECT_TRUE(waitUntil([&] { return w.released(9); }, 10000));
    std::vector<uint8_t> out(WAS_RESULT_SIZE + 64, 0);
    EXPECT_EQ(WKFL_wasRow()->OpGetResult(w.h, out.data(), 5000), 0);
    EXPECT_EQ(u32(out.data()), 136u + 8);  // the result area's length and its head
    EXPECT_EQ(WKFL_wasRow()->OpGetResult(w.h, out.data(), 20), -1);  // nothing more
    ASSERT_EQ(w.config(kTagIvenS, {0}), 0);
    d = w.frame(10, 4);
    EXPECT_EQ(w.process(&d), 0);  // disabled again
    EXPECT_TRUE(w.released(10));
    // "print" needs its on/off word; without it nothing changes.
    EXPECT_EQ(w.configBody(kTagGnrlS, words({"print", "proc"})), 0);
    // The counters: four frames in and out, one analysed (its record and its result's).
    EXPECT_EQ(w.configBody(kTagGnrlS, words({"show", "debug"})), 0);
    EXPECT_EQ(env.log.count("[0] inWkfl:4 outWkfl:4 getFrame:2 putFrame:2\nprocess:1 done:1 "
                            "release:1 snapCnt:0\n"),
              1);
    EXPECT_EQ(w.remove(), 0);

    // The rule brings the analysis rate of one frame a second; "SFMT" the new size.
    const auto formats = w.formats();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].fps, 1u);
    EXPECT_EQ(formats[0].width, 320u);
    EXPECT_EQ(formats[0].height, 180u);
    EXPECT_EQ(formats[1].fps, 1u);
    EXPECT_EQ(formats[1].width, 640u);
    EXPECT_EQ(formats[1].height, 360u);
    EXPECT_EQ(formats[1].format, formats[0].format);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE}));
}

// A rule set with no rule, or with its entry switched off, applies nothing: the analysis rate is
// not asked for; an enabled entry asks for it.
TEST(Was, aRuleSetWithoutAnEnabledRuleAsksForNoRate) {
    for (auto rule : {depositRule(0), depositRule(1, 0)}) {
        SceneEnv env(kWas, wasPd(), R"({"script": [{"from": 0, "to": 100000, "ratio": 10}]})",
                     kScene);
        DirectRow w(WKFL_wasRow(), kWas.scene);
        ASSERT_EQ(w.create(), 0);
        ASSERT_EQ(w.configBody(kTagIsetS, rule), 0);
        EXPECT_EQ(env.log.count("[0] no rule enabled\n"), 1);
        EXPECT_TRUE(w.formats().empty());
        ASSERT_EQ(w.configBody(kTagIsetS, depositRule(1)), 0);
        EXPECT_EQ(w.formats().size(), 1u);
        EXPECT_EQ(w.remove(), 0);
    }
}

// A rule the plug-in refuses parks the workflow: the frame that tried it and every later frame go
// back at once, none reaches the plug-in.
TEST(Was, aRuleThePluginRefusesParksTheWorkflow) {
    SceneEnv env(kWas, wasPd(), R"({"fail": {"UpdateRuleInfo": -4}, "script": []})", kScene);
    DirectRow w(WKFL_wasRow(), kWas.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.configBody(kTagIsetS, depositRule(1)), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    for (uint32_t seq : {7u, 8u, 9u}) {
        WKFL_FRAME_REC d = w.frame(seq, 4);
        EXPECT_EQ(w.process(&d), 0);
        EXPECT_TRUE(w.released(seq)) << seq;
    }
    EXPECT_EQ(env.log.count("update rule fail"), 1);
    EXPECT_EQ(env.log.count("[0] Run mode 0 is invalid\n"), 2);
    EXPECT_EQ(w.configBody(kTagGnrlS, words({"show", "debug"})), 0);
    EXPECT_EQ(env.log.count("getFrame:0 putFrame:0\nprocess:0 "), 1);
    ASSERT_EQ(w.config(kTagIvenS, {0}), 0);
    EXPECT_EQ(w.remove(), 0);
}

// A feed control the channel refuses is the enable command's answer.
TEST(Was, aRefusedFeedControlFailsTheEnable) {
    SceneEnv env(kWas, wasPd(), R"({"script": [{"from": 0, "to": 100000, "ratio": 10}]})", kScene);
    DirectRow w(WKFL_wasRow(), kWas.scene);
    ASSERT_EQ(w.create(), 0);
    w.refuseControls(-3);
    EXPECT_EQ(w.config(kTagIvenS, {1}), -3);
    EXPECT_EQ(env.log.count("[0] OpControl start fail, status = -3\n"), 1);
    w.refuseControls(0);
    EXPECT_EQ(w.config(kTagIvenS, {0}), 0);
    EXPECT_EQ(w.remove(), 0);
}

// A far snapshot frame by frame: the alarm's frame, then one frame handed back (zoom out), one
// kept as the far picture (the snapshot path gives it back), one handed back (return), and the
// next analysed again. A result of a frame analysed before the alarm changed the mode is dropped.
TEST(Was, farSnapshotFrameByFrame) {
    SceneEnv env(kWas, wasPd(), R"({"script": [{"from": 0, "to": 100000, "ratio": 40}]})", kScene);
    PTZ_SIM_setPosition(0, 2000, 300, 10);  // map zoom 0: no move, the service stays idle
    DirectRow w(WKFL_wasRow(), kWas.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.configBody(IVF_TAG('S', 'P', 'S', 'G'), farSnapshot()), 0);
    ASSERT_EQ(w.configBody(kTagIsetS, depositRule(1)), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    std::vector<uint8_t> out(WAS_RESULT_SIZE + 64, 0);
    auto next = [&]() -> std::vector<uint8_t> {
        if (WKFL_wasRow()->OpGetResult(w.h, out.data(), 5000) != 0) return {};
        return std::vector<uint8_t>(out.begin() + 8, out.begin() + 8 + 136);
    };
    WKFL_FRAME_REC d = w.frame(1, 4);
    ASSERT_EQ(w.process(&d), 0);
    d = w.frame(2, 4);  // analysed too, its result comes after the alarm: dropped
    ASSERT_EQ(w.process(&d), 0);
    std::vector<uint8_t> alarm = next();
    ASSERT_EQ(alarm.size(), 136u);
    EXPECT_EQ(u32(alarm.data() + 12), 1u);
    EXPECT_EQ(alarm[48], 1);      // the alarm
    EXPECT_EQ(alarm[48 + 1], 0);  // no near picture
    EXPECT_EQ(alarm[48 + 5], 1);  // one picture in the group: the far one
    ASSERT_TRUE(waitUntil([&] { return w.released(1) && w.released(2); }, 10000));
    for (uint32_t seq : {3u, 4u, 5u}) {
        d = w.frame(seq, 4);
        ASSERT_EQ(w.process(&d), 0);
    }
    EXPECT_TRUE(w.released(3));
    EXPECT_FALSE(w.released(4));  // the far picture stays for the snapshot path
    EXPECT_TRUE(w.released(5));
    std::vector<uint8_t> far = next();
    ASSERT_EQ(far.size(), 136u);
    EXPECT_EQ(u32(far.data() + 12), 4u);
    EXPECT_EQ(far[48], 1);
    EXPECT_EQ(far[48 + 1], 2);  // far
    EXPECT_EQ(far[48 + 4], 1);  // its index in the group
    EXPECT_EQ(far[48 + 5], 1);
    d = w.frame(6, 4);
    ASSERT_EQ(w.process(&d), 0);
    std::vector<uint8_t> again = next();
    ASSERT_EQ(again.size(), 136u);
    EXPECT_EQ(u32(again.data() + 12), 6u);  // frame 2's result never came out
    EXPECT_EQ(again[48], 0);                // interval 0: one alarm
    EXPECT_TRUE(waitUntil([&] { return w.released(6); }, 10000));
    EXPECT_EQ(w.remove(), 0);
    EXPECT_FALSE(w.released(4));
}

// A new rule waits until the plug-in has given back every frame it holds.
TEST(Was, aRuleSetWaitsForTheHeldFrames) {
    SceneEnv env(kWas, wasPd(),
                 R"({"hold": {"max": 40, "seed": 7, "idleMs": 300},
                     "script": [{"from": 0, "to": 100000, "ratio": 10}]})",
                 kScene);
    PTZ_SIM_setPosition(0, 2000, 300, 10);
    DirectRow w(WKFL_wasRow(), kWas.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.configBody(kTagIsetS, depositRule(1)), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    WKFL_FRAME_REC d = w.frame(1, 4);
    ASSERT_EQ(w.process(&d), 0);
    ASSERT_EQ(w.configBody(kTagIsetS, depositRule(1)), 0);
    EXPECT_TRUE(w.released(1));
    EXPECT_EQ(w.remove(), 0);
}

// A rule set again starts afresh: its interval counts from its own first alarm.
TEST(Was, aRuleSetAgainAlarmsAfresh) {
    SceneEnv env(kWas, wasPd(), R"({"script": [{"from": 0, "to": 100000, "ratio": 40}]})");
    ASSERT_NO_FATAL_FAILURE(startWithRule(env, depositRule(1, 1, 600)));
    ASSERT_EQ(env.enable(1), 0);
    auto alarmed = [](const Block& b) { return b.bytes.size() > 48 && b.bytes[48] == 1; };
    auto first = env.collect(10000, -1, alarmed);
    EXPECT_EQ(std::count_if(first.begin(), first.end(), alarmed), 1);
    ASSERT_EQ(env.send(kTagIsetS, depositRule(1, 1, 600)), 0);
    auto second = env.collect(10000, -1, alarmed);
    EXPECT_EQ(std::count_if(second.begin(), second.end(), alarmed), 1);
    ASSERT_EQ(env.destroy(), 0);
}

// An enabled rule of a kind the workflow does not know is refused and parks the workflow.
TEST(Was, ruleSetsOfAnUnknownKindAreRefused) {
    for (uint8_t kind : {0, 6}) {
        SCOPED_TRACE(static_cast<int>(kind));
        WasEnv env(10);
        ASSERT_EQ(env.create(), 0);
        std::vector<uint8_t> rule = depositRule(1);
        rule[8 + 2] = kind;
        EXPECT_EQ(env.send(kTagIsetS, rule), -1);
        EXPECT_EQ(env.log.count("wrong ruleType " + std::to_string(kind)), 1);
        std::vector<uint8_t> en(4, 0);
        en[0] = 1;
        ASSERT_EQ(env.send(kTagIvenS, en), 0);
        EXPECT_TRUE(env.collect(400, 12).empty());
        ASSERT_EQ(env.destroy(), 0);
    }
}

// Within its interval a rule alarms once: the alarm and its far snapshot, as with interval 0
// (the test runs far less than the minute).
TEST(Was, aRuleAlarmsOnceWithinItsInterval) {
    WasEnv env(10);
    env.start(depositRule(1, 1, 60));
    auto blocks = env.collect(1500, 12);
    int alarms = 0;
    for (const Block& b : blocks) {
        ASSERT_EQ(b.bytes.size(), 136u);
        alarms += b.bytes[48] == 1;
    }
    EXPECT_EQ(alarms, 2);
    EXPECT_EQ(env.log.count("[0] deposit alarm ratio:40.000000 snapType:0"), 1);
    ASSERT_EQ(env.destroy(), 0);
}

TEST(Was, consoleParameterTextOfAtMost1023Characters) {
    WasEnv env(10);
    ASSERT_EQ(env.create(), 0);
    auto text = [](size_t total) {  // words of 100 characters joined by blanks
        std::string s;
        while (s.size() < total) {
            if (!s.empty()) s += ' ';
            s += std::string(std::min<size_t>(100, total - s.size()), 'p');
        }
        return s;
    };
    env.log.clear();
    // The console prints its failure line for a command that fails.
    auto failed = [&env](const std::string& line) {
        testing::internal::CaptureStdout();
        env.debugLine("was", line);
        return testing::internal::GetCapturedStdout().find("Fail to exec command") !=
               std::string::npos;
    };
    EXPECT_FALSE(failed("algParam " + text(1023)));
    EXPECT_EQ(env.log.count("alg console p"), 1);
    EXPECT_TRUE(failed("algParam " + text(1024)));
    EXPECT_EQ(env.log.count("command sting is too long"), 1);
}

// The console hands the parameter text and the debug words to the plug-in, whose own failure
// codes come back in the lines.
TEST(Was, consoleWordsReachThePlugIn) {
    SceneEnv env(kWas, wasPd(), R"({"fail": {"SetParamConsole": -4, "Debug": -5}, "script": []})",
                 kScene);
    ASSERT_EQ(env.create(), 0);
    env.debugLine("was", "algParam DebugApp 1");
    EXPECT_EQ(env.log.count("[0] alg console failed, status=-4"), 1);
    env.debugLine("was", "alg que");
    EXPECT_EQ(env.log.count("[0] alg debug failed, status=-5"), 1);
    ASSERT_EQ(env.destroy(), 0);
}

// The result thread carries the channel in its name.
TEST(Was, resultThreadIsNamedWithItsChannel) {
    WasEnv env(10);
    ASSERT_EQ(env.create(), 0);
    auto named = [] {
        for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(t.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "WAS_GetResult_0") return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(named, 5000));
    ASSERT_EQ(env.destroy(), 0);
}

// A failed step of the plug-in's bring-up says its own line, then the bring-up's.
TEST(Was, aFailedPluginStepSaysItsLine) {
    const struct {
        const char* step;
        const char* line;
    } kCases[] = {
        {"CreateHandle", "[0] pVdsCreateHandle failed, status=-4"},
        {"RegProcessDoneCallBack", "[0] RegProcessDoneCallBack failed, status=-4"},
        {"RegReleaseImageCallBack", "[0] RegReleaseImageCallBack failed, status=-4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step);
        SceneEnv env(kWas, wasPd(), std::string(R"({"fail": {")") + c.step + R"(": -4}})", kScene);
        EXPECT_NE(env.create(), 0);
        EXPECT_EQ(env.log.count(c.line), 1);
        EXPECT_EQ(env.log.count("[0] WAS_algInit failed"), 1);
    }
}

// "savepic" writes the next analysed picture once (inside "/mnt/appdata" only): its Y plane and
// the UV plane after it.
TEST(Was, savepicWritesTheNextPictureOnce) {
    WasEnv env(10);
    const std::string name = "/mnt/appdata/dump/pic.yuv", path = env.core.root() + name;
    ASSERT_EQ(env.create(), 0);
    env.debugLine("was", "savepic " + name);
    EXPECT_EQ(env.log.count("save pic to " + name), 1);
    ASSERT_EQ(env.send(kTagIsetS, depositRule(1)), 0);
    std::vector<uint8_t> en(4, 0);
    en[0] = 1;
    ASSERT_EQ(env.send(kTagIvenS, en), 0);
    auto size = [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return -1L;
        std::fseek(f, 0, SEEK_END);
        const long n = std::ftell(f);
        std::fclose(f);
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return size() == 320L * 180 * 3 / 2; }, 10000)) << size();
    ASSERT_EQ(env.destroy(), 0);
}

// The bytes of whole result areas, pinned for the rule types the far-snapshot case leaves out:
// water level on a ruler (status 2 over the high level, a near snapshot), virtual water level
// (status 3 under the low level, with its extension), sewage (an alarm with every event) and
// foam (the ratio over its maximum). The frame sequence is left out of the digests.
std::vector<uint8_t> wasRule(uint8_t type, const std::function<void(uint8_t*)>& fill) {
    std::vector<uint8_t> b(WAS_ISET_BYTES, 0);
    const uint32_t count = 1;
    std::memcpy(b.data(), &count, 4);
    uint8_t* e = b.data() + 8;
    e[0] = 1, e[1] = 4, e[2] = type;
    fill(e);
    return b;
}
template <typename T>
void put(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
void regionOf4(uint8_t* e) {
    put<uint16_t>(e + 8, 4);
    const int16_t pts[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    std::memcpy(e + 16, pts, sizeof pts);
}

TEST(Was_Records, resultAreasOfEveryRuleTypeKeepTheirBytes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> rule;
        const char* script;
        std::vector<uint64_t> pinned;
    };
    const Case kCases[] = {
        {"water level",
         wasRule(1,
                 [](uint8_t* e) {
                     put<float>(e + 8, 0.5f);
                     put<uint32_t>(e + 32, 2);
                     const int16_t pts[4] = {400, 600, 420, 300};
                     std::memcpy(e + 40, pts, sizeof pts);
                     put<float>(e + 72, 0.0f), put<float>(e + 76, 3.0f);
                 }),
         R"({"script": [{"from": 0, "to": 100000, "level": {"value": 1.25, "y": 310, "rect": [401, 300, 419, 600]}}]})",
         {0xeeb1441ddf17f4caull, 0xb113aeba01b6712aull, 0xb113aeba01b6712aull,
          0xb113aeba01b6712aull}},
        {"virtual water level",
         wasRule(4,
                 [](uint8_t* e) {
                     put<float>(e + 8, 3.0f), put<float>(e + 12, 1.5f);
                     const int16_t line[4] = {500, 800, 520, 200};
                     std::memcpy(e + 32, line, sizeof line);
                     put<float>(e + 40, 0.0f), put<float>(e + 44, 4.0f);
                     put<uint32_t>(e + 48, 1);
                     const int16_t pt[2] = {510, 500};
                     std::memcpy(e + 56, pt, sizeof pt);
                     put<float>(e + 88, 2.0f);
                 }),
         R"({"script": [{"from": 0, "to": 100000, "level": {"value": 1.0}}]})",
         {0x16a8aee6708a76a4ull, 0x5c86ca9bfb28d4e8ull, 0x5c86ca9bfb28d4e8ull,
          0x5c86ca9bfb28d4e8ull}},
        {"sewage",
         wasRule(3,
                 [](uint8_t* e) {
                     regionOf4(e);
                     e[136] = 5;
                     const int32_t line[4] = {100, 500, 900, 500};
                     std::memcpy(e + 144, line, sizeof line);
                 }),
         R"({"script": [{"from": 0, "to": 100000, "event": true}]})",
         {0xe32b6892509b1b91ull, 0xe32b6892509b1b91ull, 0xe32b6892509b1b91ull,
          0xe32b6892509b1b91ull}},
        {"foam",
         wasRule(5,
                 [](uint8_t* e) {
                     regionOf4(e);
                     put<uint32_t>(e + 136, 100), put<uint32_t>(e + 140, 10);
                 }),
         R"({"script": [{"from": 0, "to": 100000, "ratio": 120}]})",
         {0x9684a2bb495b8321ull, 0x096239ee86480201ull, 0x096239ee86480201ull,
          0x096239ee86480201ull}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SceneEnv env(kWas, wasPd(), c.script, kScene);
        PTZ_SIM_setPosition(0, 2000, 300, 10);
        ASSERT_EQ(env.create(), 0);
        std::vector<uint8_t> near(16, 0);
        near[0] = 1, near[8] = 4, near[9] = c.rule[8 + 2], near[10] = 1, near[11] = 1;
        ASSERT_EQ(env.send(IVF_TAG('S', 'P', 'S', 'G'), near), 0);
        std::vector<uint8_t> cali(136, 0);
        put<uint32_t>(cali.data() + 8, 4);
        const int16_t pts[8] = {380, 280, 440, 280, 440, 620, 380, 620};
        std::memcpy(cali.data() + 16, pts, sizeof pts);
        ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), cali), 0);
        ASSERT_EQ(env.send(kTagIsetS, c.rule), 0);
        std::vector<uint8_t> en(4, 0);
        en[0] = 1;
        ASSERT_EQ(env.send(kTagIvenS, en), 0);
        size_t n = 0;
        auto blocks = env.collect(20000, 12, [&n](const Block&) { return ++n >= 4; });
        ASSERT_GE(blocks.size(), 4u);
        std::vector<uint64_t> got;
        for (size_t i = 0; i < 4; ++i) {
            std::vector<uint8_t> v = blocks[i].bytes;
            ASSERT_GE(v.size(), 16u);
            std::memset(v.data() + 12, 0, 4);
            got.push_back(digest(v.data(), v.size()));
        }
        EXPECT_EQ(got, c.pinned);
        ASSERT_EQ(env.destroy(), 0);
    }
}

// The water-level judgement over a window of two readings: a ruler read at y 0 is drowned, a
// reading the plug-in marks invalid is exposed, a level reaching the drown level exactly is
// drowned; a drowned window gives status 9, an exposed one 8. The foam alarm comes from a ratio
// reaching its maximum exactly.
TEST(Was_Records, levelStatusesAndRatiosAtTheirThresholds) {
    auto level = [](uint8_t* e) {
        put<float>(e + 8, 0.0f), put<float>(e + 12, 0.0f);   // no high or low level
        put<float>(e + 16, 2.0f), put<float>(e + 20, 0.5f);  // drown, expose
        put<uint32_t>(e + 24, 2);                            // a window of two readings
    };
    // A level rule (type 1) of that window with the floats at the given offsets set over it.
    auto levelWith = [&level](std::vector<std::pair<size_t, float>> floats) {
        return wasRule(1, [&level, floats](uint8_t* e) {
            level(e);
            for (const auto& f : floats) put<float>(e + f.first, f.second);
        });
    };
    const struct {
        const char* name;
        std::vector<uint8_t> rule;
        const char* reading;
        size_t at;      // the byte of the block that shows it
        uint8_t value;  // status, or the alarm mark
    } kCases[] = {
        {"ruler at y 0", levelWith({}), R"("level": {"value": 1.25, "y": 0})", 48 + 40, 9},
        {"invalid", levelWith({}), R"("level": {"value": 1.25, "valid": 0})", 48 + 40, 8},
        {"at the drown level", levelWith({}), R"("level": {"value": 2.0})", 48 + 40, 9},
        // The completed window restarts the filter: that result carries a value of 0 (the high
        // byte of the f32 at 28), the readings between windows 2.0 again.
        {"a completed window restarts the filter", levelWith({}), R"("level": {"value": 2.0})",
         48 + 31, 0},
        {"at the high level", levelWith({{8, 1.25f}}), R"("level": {"value": 1.25})", 48 + 40, 2},
        {"at the low level", levelWith({{12, 1.25f}}), R"("level": {"value": 1.25})", 48 + 40, 3},
        // A reading at or over the drown level and at or under the expose level is exposed.
        {"exposed wins over drowned", levelWith({{16, 1.0f}, {20, 1.5f}}),
         R"("level": {"value": 1.25})", 48 + 40, 8},
        // The ruler's y means nothing to the virtual water level: a valid reading at y 0 is
        // normal (status 1), not drowned.
        {"virtual level at y 0",
         wasRule(4,
                 [&level](uint8_t* e) {
                     level(e);
                     const int16_t line[4] = {500, 800, 520, 200};
                     std::memcpy(e + 32, line, sizeof line);
                     put<float>(e + 40, 0.0f), put<float>(e + 44, 4.0f);
                 }),
         R"("level": {"value": 1.25, "y": 0})", 48 + 40, 1},
        // A low level of 0 is no low level: a normal reading of 0 stays status 1.
        {"no low level", levelWith({{20, 0.0f}}), R"("level": {"value": 0.0})", 48 + 40, 1},
        {"foam at its maximum",
         wasRule(5,
                 [](uint8_t* e) {
                     regionOf4(e);
                     put<uint32_t>(e + 136, 100), put<uint32_t>(e + 140, 10);
                 }),
         R"("ratio": 100)", 48, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SceneEnv env(kWas, wasPd(), everyFrame(c.reading), kScene);
        ASSERT_NO_FATAL_FAILURE(startWithRule(env, c.rule));
        std::vector<uint8_t> en(4, 0);
        en[0] = 1;
        ASSERT_EQ(env.send(kTagIvenS, en), 0);
        auto blocks = env.collect(20000, 12, [&c](const Block& b) {
            return b.bytes.size() > c.at && b.bytes[c.at] == c.value;
        });
        bool seen = false;
        for (const Block& b : blocks)
            seen = seen || (b.bytes.size() > c.at && b.bytes[c.at] == c.value);
        EXPECT_TRUE(seen) << blocks.size() << " blocks";
        ASSERT_EQ(env.destroy(), 0);
    }
}

// A level rule applied again starts its judgement afresh: until a new window of drowned
// readings completes there is no level to report. Frames go in one at a time, so the rule set
// finds every frame given back and the results come in the frames' order.
TEST(Was_Records, aLevelRuleSetAgainWaitsForAWholeNewWindow) {
    const std::vector<uint8_t> rule = wasRule(1, [](uint8_t* e) {
        put<float>(e + 16, 2.0f), put<float>(e + 20, 0.5f);  // drown, expose
        put<uint32_t>(e + 24, 2);                            // a window of two readings
    });
    SceneEnv env(kWas, wasPd(), everyFrame(R"("level": {"value": 1.25, "y": 0})"), kScene);
    PTZ_SIM_setPosition(0, 2000, 300, 10);  // map zoom 0: no move, the service stays idle
    DirectRow w(WKFL_wasRow(), kWas.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.configBody(kTagIsetS, rule), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    std::vector<uint8_t> out(WAS_RESULT_SIZE + 64, 0);
    auto next = [&]() -> std::vector<uint8_t> {
        if (WKFL_wasRow()->OpGetResult(w.h, out.data(), 5000) != 0) return {};
        return std::vector<uint8_t>(out.begin() + 8, out.begin() + 8 + 136);
    };
    // Two frames each side of the rule set: the first of each pair only fills the window.
    for (uint32_t first : {1u, 3u}) {
        SCOPED_TRACE(::testing::Message() << "frames " << first << " and " << first + 1);
        if (first == 3) {
            ASSERT_EQ(w.configBody(kTagIsetS, rule), 0);
        }
        for (uint32_t seq : {first, first + 1}) {
            WKFL_FRAME_REC d = w.frame(seq, 4);
            ASSERT_EQ(w.process(&d), 0);
        }
        std::vector<uint8_t> b = next();
        ASSERT_EQ(b.size(), 136u);
        EXPECT_EQ(u32(b.data() + 12), first + 1);  // the first frame gave no result
        EXPECT_EQ(b[48 + 40], 9);                  // drowned
        ASSERT_TRUE(waitUntil([&] { return w.released(first) && w.released(first + 1); }, 10000));
    }
    EXPECT_EQ(w.remove(), 0);
}

// Foam alarms on its maximum, never on its minimum: a ratio between the two raises nothing, nor
// does a virtual water level result without objects make a result at all.
TEST(Was_Records, foamBelowItsMaximumAndAVirtualLevelWithoutObjectsRaiseNothing) {
    const struct {
        const char* name;
        std::vector<uint8_t> rule;
        const char* reading;
        size_t blocks;  // the results to wait for: the foam reading makes one per frame
    } kCases[] = {
        {"foam between minimum and maximum",
         wasRule(5,
                 [](uint8_t* e) {
                     regionOf4(e);
                     put<uint32_t>(e + 136, 100), put<uint32_t>(e + 140, 10);
                 }),
         R"("ratio": 50)", 3},
        {"virtual level without objects",
         wasRule(4,
                 [](uint8_t* e) {
                     put<uint32_t>(e + 24, 1);
                     const int16_t line[4] = {500, 800, 520, 200};
                     std::memcpy(e + 32, line, sizeof line);
                     put<float>(e + 40, 0.0f), put<float>(e + 44, 4.0f);
                 }),
         R"("noObject": true)", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SceneEnv env(kWas, wasPd(), everyFrame(c.reading), kScene);
        ASSERT_NO_FATAL_FAILURE(startWithRule(env, c.rule));
        ASSERT_EQ(env.enable(1), 0);
        const auto blocks = env.collect(3000, 12, nullptr, c.blocks);
        EXPECT_GE(blocks.size(), c.blocks);
        for (const Block& b : blocks) EXPECT_TRUE(b.bytes.size() > 48 && b.bytes[48] == 0);
        if (c.blocks == 0) {
            EXPECT_TRUE(blocks.empty());
        }
        ASSERT_EQ(env.destroy(), 0);
    }
}

// A water-level rule on the scene and enabled, with the near snapshot listed for its rule id.
SceneEnv* startLevel(SceneEnv& env, const std::vector<uint8_t>& rule) {
    PTZ_SIM_setPosition(0, 2000, 300, 10);
    if (env.create() != 0) return nullptr;
    std::vector<uint8_t> near(16, 0);
    near[0] = 1, near[8] = rule[8 + 1], near[9] = rule[8 + 2], near[10] = 1, near[11] = 1;
    if (env.send(IVF_TAG('S', 'P', 'S', 'G'), near) != 0 || env.send(kTagIsetS, rule) != 0 ||
        env.enable(1) != 0)
        return nullptr;
    return &env;
}

// A drowned window raises its alarm (status 9) without the near snapshot the rule lists: only
// statuses 2 and 3 are snapped.
TEST(Was_Records, aDrownedAlarmTakesNoSnapshot) {
    SceneEnv env(kWas, wasPd(),
                 R"({"script": [{"from": 0, "to": 100000, "level": {"value": 1.25, "y": 0}}]})",
                 kScene);
    ASSERT_NE(startLevel(env, wasRule(1, [](uint8_t* e) { put<uint32_t>(e + 24, 2); })), nullptr);
    auto alarmed = [](const Block& b) { return b.bytes.size() > 53 && b.bytes[48] == 1; };
    auto blocks = env.collect(20000, 12, alarmed);
    ASSERT_EQ(std::count_if(blocks.begin(), blocks.end(), alarmed), 1);
    const Block& b = *std::find_if(blocks.begin(), blocks.end(), alarmed);
    EXPECT_EQ(b.bytes[48 + 40], 9);
    EXPECT_EQ(b.bytes[48 + 1], 0);  // no snapshot type
    EXPECT_EQ(b.bytes[48 + 4], 0);  // nor index
    EXPECT_EQ(b.bytes[48 + 5], 0);  // nor group
    ASSERT_EQ(env.destroy(), 0);
}

// A level rule without a minimum duration judges a window of sixty readings: the first result
// comes with the sixtieth.
TEST(Was_Records, aLevelRuleWithoutADurationWaitsSixtyReadings) {
    SceneEnv env(kWas, wasPd(),
                 R"({"script": [{"from": 0, "to": 100000, "level": {"value": 1.25, "y": 0}}]})",
                 kScene);
    ASSERT_NE(startLevel(env, wasRule(1, [](uint8_t*) {})), nullptr);
    auto blocks = env.collect(20000, 12, [](const Block&) { return true; });
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].bytes[48 + 40], 9);
    // Every reading before the window completed was judged and gave no result.
    EXPECT_EQ(env.log.count("water level detec initing"), 59);
    ASSERT_EQ(env.destroy(), 0);
}

// The calibration points reach the plug-in largest y first; the virtual level puts its line's
// lower end before them and its upper end after, swapping the ends (and their levels) when the
// line was given top end first.
TEST(Was_Records, calibrationPointsGoLargestYFirst) {
    struct Point {
        float x, y, level;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> rule;
        std::vector<Point> want;
    } kCases[] = {
        {"water level",
         wasRule(1,
                 [](uint8_t* e) {
                     put<uint32_t>(e + 32, 3);
                     const int16_t pts[6] = {400, 300, 410, 600, 420, 450};
                     std::memcpy(e + 40, pts, sizeof pts);
                     put<float>(e + 72, 3.0f), put<float>(e + 76, 1.0f), put<float>(e + 80, 2.0f);
                 }),
         {{410, 600, 1.0f}, {420, 450, 2.0f}, {400, 300, 3.0f}}},
        {"virtual water level",
         wasRule(4,
                 [](uint8_t* e) {
                     const int16_t line[4] = {500, 200, 520, 800};
                     std::memcpy(e + 32, line, sizeof line);
                     put<float>(e + 40, 4.0f), put<float>(e + 44, 0.0f);
                     put<uint32_t>(e + 48, 2);
                     const int16_t pts[4] = {505, 350, 515, 650};
                     std::memcpy(e + 56, pts, sizeof pts);
                     put<float>(e + 88, 3.0f), put<float>(e + 92, 1.0f);
                 }),
         {{520, 800, 0.0f}, {515, 650, 1.0f}, {505, 350, 3.0f}, {500, 200, 4.0f}}},
        // A count past six takes the six points the record holds, and no more.
        {"virtual water level, count past six",
         wasRule(4,
                 [](uint8_t* e) {
                     const int16_t line[4] = {500, 800, 520, 200};
                     std::memcpy(e + 32, line, sizeof line);
                     put<float>(e + 40, 0.0f), put<float>(e + 44, 7.0f);
                     put<uint32_t>(e + 48, 7);
                     const int16_t pts[12] = {501, 700, 502, 300, 503, 600,
                                              504, 400, 505, 500, 506, 250};
                     std::memcpy(e + 56, pts, sizeof pts);
                     const float levels[6] = {1.0f, 5.0f, 2.0f, 4.0f, 3.0f, 6.0f};
                     std::memcpy(e + 88, levels, sizeof levels);
                 }),
         {{500, 800, 0.0f},
          {501, 700, 1.0f},
          {503, 600, 2.0f},
          {505, 500, 3.0f},
          {504, 400, 4.0f},
          {502, 300, 5.0f},
          {506, 250, 6.0f},
          {520, 200, 7.0f}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SceneEnv env(kWas, wasPd(), R"({"script": []})", kScene);
        PTZ_SIM_setPosition(0, 2000, 300, 10);
        ASSERT_EQ(env.create(), 0);
        auto rule = reinterpret_cast<int (*)(uint8_t*, int)>(
            env.core.pluginSymbol(kWas.pluginName, "KVWAS_rule"));
        ASSERT_NE(rule, nullptr);
        ASSERT_EQ(env.send(kTagIsetS, c.rule), 0);
        ASSERT_EQ(env.enable(1), 0);
        std::vector<uint8_t> r(2048, 0);
        const uint32_t kPoints = 896;  // the point records in the plug-in's copy
        ASSERT_TRUE(waitUntil(
            [&] {
                return rule(r.data(), static_cast<int>(r.size())) > 0 &&
                       u32(r.data() + kPoints) == 64;
            },
            10000));
        for (size_t i = 0; i < c.want.size(); ++i) {
            const uint8_t* q = r.data() + kPoints + 64 * i;
            float got[3];
            std::memcpy(got, q + 8, sizeof got);
            EXPECT_EQ(got[0], c.want[i].x) << i;
            EXPECT_EQ(got[1], c.want[i].y) << i;
            EXPECT_EQ(got[2], c.want[i].level) << i;
        }
        EXPECT_EQ(u32(r.data() + kPoints + 64 * c.want.size()), 0u) << "no record more";
        ASSERT_EQ(env.destroy(), 0);
    }
}

// What each rule type sends: the channel and the type's function switched on at its first rule
// (sewage at every rule), and the rule's function block and sub-record with the values the
// plug-in reads.
TEST(Was_Records, eachRuleTypeSendsItsFunctionBlock) {
    struct Word {
        uint32_t at, value;  // byte in the copy: 384 the function block, 640 its sub-record
    };
    struct Case {
        uint8_t type;
        uint32_t bit;
        std::function<void(uint8_t*)> fill;
        std::vector<Word> words;
    };
    const uint32_t kFn = 384, kSub = 640;
    const Case kCases[] = {
        {1,
         1,
         [](uint8_t*) {},
         {{kFn, 256},
          {kFn + 4, 151u | 1u << 16},
          {kFn + 12, 1},
          {kFn + 168, 7},
          {kFn + 172, 1},
          {kFn + 200, 1},
          {kSub, 256},
          {kSub + 76, 108}}},
        {4,
         128,
         [](uint8_t*) {},
         {{kFn, 256},
          {kFn + 4, 151u | 1u << 16},
          {kFn + 168, 9},
          {kSub + 76, 108},
          {224 + 4, 4},
          {224 + 12, 1023u << 16}}},
        {2,
         256,
         [](uint8_t* e) {
             regionOf4(e);
             put<uint32_t>(e + 136, 30), put<uint32_t>(e + 140, 7);
         },
         {{kFn, 128},
          {kFn + 4, 138u | 1u << 16},
          {kFn + 24, 1},
          {kFn + 36, 7},
          {kFn + 52, 1},
          {kFn + 56, 512},
          {kSub, 64},
          {kSub + 24, 1}}},
        {5,
         1024,
         [](uint8_t* e) {
             regionOf4(e);
             put<uint32_t>(e + 136, 100), put<uint32_t>(e + 140, 10), put<uint32_t>(e + 144, 9);
         },
         {{kFn, 128},
          {kFn + 36, 9},
          {kFn + 56, 3},
          {kSub, 64},
          {kSub + 8, 10},
          {kSub + 12, 100},
          {kSub + 16, 3},
          {kSub + 20, 5},
          {kSub + 24, 1}}},
        {3,
         4,
         [](uint8_t* e) {
             regionOf4(e);
             e[136] = 5;
             put<uint32_t>(e + 140, 11);
         },
         {{kFn, 128},
          {kFn + 4, 2u | 33u << 16},
          {kFn + 12, 1},
          {kFn + 20, 50},
          {kFn + 24, 1},
          {kFn + 28, 11},
          {kSub, 128},
          {kSub + 12, 1}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SceneEnv env(kWas, wasPd(), R"({"script": []})", kScene);
        PTZ_SIM_setPosition(0, 2000, 300, 10);
        ASSERT_EQ(env.create(), 0);
        auto algInfo = reinterpret_cast<int (*)(uint32_t(*)[3], int)>(
            env.core.pluginSymbol(kWas.pluginName, "KVWAS_algInfo"));
        auto rule = reinterpret_cast<int (*)(uint8_t*, int)>(
            env.core.pluginSymbol(kWas.pluginName, "KVWAS_rule"));
        ASSERT_NE(algInfo, nullptr);
        ASSERT_NE(rule, nullptr);
        uint32_t info[16][3];
        algInfo(info, 16);
        std::vector<uint8_t> cali(136, 0);
        put<uint32_t>(cali.data() + 8, 4);
        const int16_t pts[8] = {380, 280, 440, 280, 440, 620, 380, 620};
        std::memcpy(cali.data() + 16, pts, sizeof pts);
        ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), cali), 0);
        const std::vector<uint8_t> body = wasRule(c.type, c.fill);
        ASSERT_EQ(env.send(kTagIsetS, body), 0);
        ASSERT_EQ(algInfo(info, 16), 2);
        EXPECT_EQ(info[0][0], 0x2006u);
        EXPECT_EQ(info[0][2], 1u);
        EXPECT_EQ(info[1][0], 0x2014u);
        EXPECT_EQ(info[1][1], c.bit);
        ASSERT_EQ(env.send(kTagIsetS, body), 0);  // the same type again
        EXPECT_EQ(algInfo(info, 16), c.type == 3 ? 2 : 0);
        std::vector<uint8_t> en(4, 0);
        en[0] = 1;
        ASSERT_EQ(env.send(kTagIvenS, en), 0);
        std::vector<uint8_t> r(1024, 0);
        waitUntil(
            [&] { return rule(r.data(), static_cast<int>(r.size())) > 0 && u32(r.data()) == 224; },
            10000);
        ASSERT_EQ(u32(r.data()), 224u);
        EXPECT_EQ(u32(r.data() + 8), 1u);
        EXPECT_EQ(u32(r.data() + 12), 1u);
        EXPECT_EQ(u32(r.data() + 24), 1u);
        EXPECT_EQ(u32(r.data() + 224), 160u);
        EXPECT_EQ(u32(r.data() + 224 + 4), 4u);
        for (const Word& w : c.words) EXPECT_EQ(u32(r.data() + w.at), w.value) << "byte " << w.at;
        ASSERT_EQ(env.destroy(), 0);
    }
}

// A new calibration reaches the plug-in with the next frame, as the water level's region; deleting
// the workflow sends the channel record once more before the handle goes.
TEST(Was_Records, aNewCalibrationReachesThePluginAndDeleteSendsTheChannel) {
    SceneEnv env(kWas, wasPd(), R"({"script": []})", kScene);
    PTZ_SIM_setPosition(0, 2000, 300, 10);
    ASSERT_EQ(env.create(), 0);
    auto algInfo = reinterpret_cast<int (*)(uint32_t(*)[3], int)>(
        env.core.pluginSymbol(kWas.pluginName, "KVWAS_algInfo"));
    auto rule = reinterpret_cast<int (*)(uint8_t*, int)>(
        env.core.pluginSymbol(kWas.pluginName, "KVWAS_rule"));
    ASSERT_NE(algInfo, nullptr);
    ASSERT_NE(rule, nullptr);
    auto calibration = [](uint32_t n) {
        std::vector<uint8_t> cali(136, 0);
        put<uint32_t>(cali.data() + 8, n);
        const int16_t pts[8] = {380, 280, 440, 280, 440, 620, 380, 620};
        std::memcpy(cali.data() + 16, pts, 4 * n);
        return cali;
    };
    std::vector<uint8_t> r(1024, 0);
    auto regionPoints = [&] {
        return rule(r.data(), static_cast<int>(r.size())) > 0 && u32(r.data() + 224) == 160u
                   ? u32(r.data() + 224 + 4)
                   : 0u;
    };
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), calibration(4)), 0);
    ASSERT_EQ(env.send(kTagIsetS, wasRule(1, [](uint8_t*) {})), 0);
    ASSERT_EQ(env.enable(1), 0);
    EXPECT_TRUE(waitUntil([&] { return regionPoints() == 4u; }, 10000));
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), calibration(3)), 0);
    EXPECT_TRUE(waitUntil([&] { return regionPoints() == 3u; }, 10000)) << regionPoints();
    ASSERT_EQ(env.enable(0), 0);
    uint32_t info[16][3];
    algInfo(info, 16);
    ASSERT_EQ(env.destroy(), 0);
    ASSERT_EQ(algInfo(info, 16), 1);
    EXPECT_EQ(info[0][0], 0x2006u);
    EXPECT_EQ(info[0][2], 1u);
}

}  // namespace
}  // namespace wkfltest
