// The smoke-and-fire workflow through "ICRT"/"IDLT" and its service node with the stand-in
// "libzvivs_sdk_smoke_fire_debug.so" and the PTZ stand-in: the confirmation cycle with the head
// moving and coming back, the time-out alarm, a fire alarm while smoke is watched, locating
// refused without PTZ, the result size and the object block; blocks read by their layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_smokefire.h"
#include "platform/path/Environment.h"
#include "platform/ptz/ptz.h"

namespace wkfltest {
namespace {

const SceneSpec kSf{
    "videoAnalyseSceneSmokeFire",       79,      "SmokeFire", WKFL_TEST_SMOKEFIRE_PLUGIN,
    "libzvivs_sdk_smoke_fire_debug.so", "smoke", "",          true};

std::string sfPd(const std::string& extra = "") {
    return (extra.empty() ? std::string() : extra + ", ") +
           R"("algLibPath": "./alg/libzvivs_sdk_smoke_fire_debug.so", "cfgFilePath": "./alg/smoke/cfg.json",
           "rulesMaxNum": 4, "alertMaxNum": 10, "detectMaxNum": 64)";
}

// One rule body of "ISET": smoke (0x10009) or fire (0x10008), locating on or off.
std::vector<uint8_t> sfRule(uint8_t index, uint8_t count, uint8_t ruleId, uint32_t func,
                            bool smokeLocate, bool fireLocate, uint32_t zoomMs) {
    std::vector<uint8_t> b(SF_RULE_BYTES, 0);
    b[0] = index, b[1] = count, b[2] = ruleId, b[3] = 1;
    const uint32_t one = 1;
    std::memcpy(&b[8], &one, 4);
    std::memcpy(&b[288], &func, 4);
    std::memcpy(&b[600], &zoomMs, 4);
    b[605] = smokeLocate, b[606] = fireLocate;
    return b;
}

struct SfRec {
    uint16_t ruleId, objNum, lineType, funcType;
    uint32_t value;
    int16_t cx, cy, w, h;
};
struct SfBlock {
    bool ok = false;
    uint32_t alarms = 0, objLen = 0, seq = 0, index = 0;
    size_t len = 0;
    std::vector<SfRec> recs;
    uint32_t objects = 0;
    uint16_t firstCx = 0, firstHw = 0;
    uint8_t kind = 0;
};

SfBlock readSf(const std::vector<uint8_t>& b) {
    SfBlock r;
    if (b.size() < SF_HEAD_BYTES) return r;
    const uint8_t* p = b.data();
    r.alarms = u32(p + 4), r.objLen = u32(p + 8), r.seq = u32(p + 16), r.index = u32(p + 20),
    r.len = b.size();
    if (b.size() != SF_HEAD_BYTES + SF_ALARM_BYTES * r.alarms + r.objLen) return r;
    for (uint32_t i = 0; i < r.alarms; ++i) {
        const uint8_t* a = p + SF_HEAD_BYTES + SF_ALARM_BYTES * i;
        r.recs.push_back({u16(a), u16(a + 2), u16(a + 4), u16(a + 6), u32(a + 8), i16(a + 24),
                          i16(a + 26), i16(a + 28), i16(a + 30)});
    }
    if (r.objLen > 0) {
        const uint8_t* o = p + SF_HEAD_BYTES + SF_ALARM_BYTES * r.alarms;
        r.kind = o[0];
        r.objects = (r.objLen - 32) / 36;
        // the count byte holds the low byte of the count (454 entries fit the block)
        if (u16(o + 2) != r.objLen || r.objLen != 32 + 36 * r.objects || o[4] != (r.objects & 0xFF))
            return r;
        r.firstCx = u16(o + 32 + 28), r.firstHw = u16(o + 32 + 32);
    }
    r.ok = true;
    return r;
}

class SfEnv : public SceneEnv {
public:
    SfEnv(const std::string& pdExtra, const std::string& pluginCfg, const SceneSpec& spec = kSf)
        : SceneEnv(spec, sfPd(pdExtra), pluginCfg) {
        PTZ_SIM_setPosition(0, 1000, 500, 10);
    }
    // The blocks of ms, or until one satisfies `enough` (then ms only bounds a hang).
    std::vector<SfBlock> run(int ms, const std::function<bool(const SfBlock&)>& enough = nullptr) {
        std::vector<SfBlock> out;
        auto raw = [&enough](const Block& b) { return enough(readSf(b.bytes)); };
        for (const Block& b : collect(ms, 16, enough ? raw : std::function<bool(const Block&)>()))
            out.push_back(readSf(b.bytes));
        return out;
    }
    void start(const std::vector<uint8_t>& rule) {
        ASSERT_EQ(create(), 0);
        ASSERT_EQ(send(kTagIsetS, rule), 0);
        ASSERT_EQ(enable(1), 0);
    }
};

// Smoke alarms on the first analysed images (and, with `always`, on every one).
std::string smokeAt(const std::string& range, uint32_t func = 9) {
    return R"({"byIndex": [{)" + range + R"(, "alarms": [{"rule": 1, "func": )" +
           std::to_string(func) +
           R"(, "value": 70, "objects": [{"id": 5, "type": 4, "rect": [400, 400, 500, 460]}]}]}]})";
}

TEST(SmokeFire, confirmationCycleMovesTheHeadAndReportsTheConfirmedAlarm) {
    SfEnv env("", smokeAt(R"("from": 2, "to": 100000)"));
    env.start(sfRule(0, 1, 1, 0x10009, true, false, 15000));
    auto blocks = env.run(60000, [](const SfBlock& b) { return b.index == 3; });
    // index 1: the alarm that starts the cycle; 2: seen again zoomed in; 3: the confirmed report
    size_t i1 = blocks.size(), i2 = blocks.size(), i3 = blocks.size();
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_TRUE(blocks[i].ok);
        if (blocks[i].index == 1 && i1 == blocks.size()) i1 = i;
        if (blocks[i].index == 2 && i2 == blocks.size() && i > i1) i2 = i;
        if (blocks[i].index == 3 && i3 == blocks.size() && i > i2) i3 = i;
    }
    ASSERT_LT(i1, i2);
    ASSERT_LT(i2, i3);
    ASSERT_LT(i3, blocks.size());
    const SfBlock& c = blocks[i3];
    EXPECT_EQ(c.len, SF_HEAD_BYTES + SF_ALARM_BYTES);
    ASSERT_EQ(c.recs.size(), 1u);
    EXPECT_EQ(c.recs[0].funcType, 9);
    EXPECT_EQ(c.recs[0].objNum, 1);
    EXPECT_EQ(c.recs[0].value, 70u);
    EXPECT_EQ(c.recs[0].cx, 450);
    EXPECT_EQ(c.recs[0].w, 100);
    EXPECT_GE(env.log.count("changeMode 1 to 2"), 1);
    EXPECT_GE(env.log.count("changeMode 2 to 3"), 1);
    EXPECT_GE(env.log.count("changeMode 3 to 4"), 1);
    EXPECT_GE(env.log.count("changeMode 4 to 5"), 1);
    EXPECT_GE(env.log.count("changeMode 5 to 1"), 1);
    ASSERT_EQ(env.destroy(), 0);
    auto st = env.stats();
    EXPECT_GT(st[0], 0u);
    EXPECT_EQ(st[0], st[1]);
}

TEST(SmokeFire, timeOutAlarmAfterTheZoomTimeWithoutAnAlarm) {
    SfEnv env("", smokeAt(R"("from": 0, "to": 0)"));
    env.start(sfRule(0, 1, 1, 0x10009, true, false, 600));
    auto blocks = env.run(4000);
    const SfBlock* t = nullptr;
    for (const SfBlock& b : blocks)
        if (b.index == 2 && t == nullptr) t = &b;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->len, 236u);
    ASSERT_EQ(t->recs.size(), 1u);
    EXPECT_EQ(t->recs[0].objNum, 0);
    EXPECT_EQ(t->recs[0].funcType, 9);
    EXPECT_EQ(t->objLen, 0u);
    EXPECT_GE(env.log.count("changeMode 4 to 1"), 1);  // not confirmed: no report at index 3
    for (const SfBlock& b : blocks) EXPECT_NE(b.index, 3u);
}

// The time-out alarm waits for the zoom time: with 15 s, none comes in the first seconds of the
// zoomed view.
TEST(SmokeFire, noTimeOutAlarmBeforeTheZoomTime) {
    SfEnv env("", smokeAt(R"("from": 0, "to": 0)"));
    env.start(sfRule(0, 1, 1, 0x10009, true, false, 15000));
    ASSERT_TRUE(waitUntil([&] { return env.log.count("changeMode 2 to 3") > 0; }));
    const size_t since = env.received();
    auto blocks = env.collect(2000, 16, nullptr, 10, &since);
    ASSERT_GE(blocks.size(), 10u);
    for (const Block& b : blocks) EXPECT_NE(readSf(b.bytes).index, 2u);
    EXPECT_EQ(env.log.count("timeOut"), 0);
}

// An alarm keeps at most ten objects.
TEST(SmokeFire, anAlarmKeepsTenObjects) {
    std::string objs;
    for (int i = 0; i < 11; ++i)
        objs += std::string(i ? ", " : "") + R"({"id": )" + std::to_string(i + 1) +
                R"(, "rect": [0, 0, 10, 10]})";
    SfEnv env("", R"({"byIndex": [{"from": 0, "to": 100000, "alarms": [{"rule": 1, "func": 9,
        "objects": [)" +
                      objs + "]}]}]}");
    env.start(sfRule(0, 1, 1, 0x10009, false, false, 15000));
    auto blocks = env.run(60000, [](const SfBlock& b) { return b.alarms > 0; });
    ASSERT_FALSE(blocks.empty());
    const SfBlock& b = blocks.back();
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.recs.size(), 1u);
    EXPECT_EQ(b.recs[0].objNum, 10u);
}

TEST(SmokeFire, fireWhileSmokeIsWatchedDropsTheResult) {
    // Smoke starts the cycle; every later image sees fire, so no result in the zoomed view
    // confirms it (a fire alarm of a frame handed in before the switch is reported with index 0,
    // or dropped once the view is zoomed).
    SfEnv env(
        "",
        R"({"byIndex": [{"from": 0, "to": 0, "alarms": [{"rule": 1, "func": 9, "objects": [{"id": 5}]}]},
                                  {"from": 1, "to": 100000, "alarms": [{"rule": 1, "func": 8, "objects": [{"id": 6}]}]}]})");
    env.start(sfRule(0, 1, 1, 0x10009, true, false, 15000));
    auto blocks = env.run(3000);
    EXPECT_GE(env.log.count("drop Alarm funcType:8"), 1);
    for (const SfBlock& b : blocks) EXPECT_NE(b.index, 2u);
}

TEST(SmokeFire, withoutPtzLocatingIsRefusedAndOtherAlarmsKeepIndexZero) {
    // Without a location service, or with the PTZ switched off by "SELC" 0.
    for (bool selc : {false, true}) {
        SCOPED_TRACE(selc);
        SfEnv env(selc ? "" : "\"locateDisable\": 1", smokeAt(R"("from": 0, "to": 100000)"));
        ASSERT_EQ(env.create(), 0);
        if (selc) {
            ASSERT_EQ(env.send(IVF_TAG('S', 'E', 'L', 'C'), std::vector<uint8_t>(4, 0)), 0);
        }
        ASSERT_EQ(env.send(kTagIsetS, sfRule(0, 1, 1, 0x10009, true, false, 15000)), 0);
        ASSERT_EQ(env.enable(1), 0);
        auto blocks = env.run(800);
        EXPECT_TRUE(waitUntil([&] { return env.log.count("can't setMode LOCATING") > 0; }));
        for (const SfBlock& b : blocks) EXPECT_EQ(b.alarms, 0u);
        EXPECT_EQ(env.log.count("changeMode 1 to 2"), 0);
    }
    {
        SfEnv env("", smokeAt(R"("from": 0, "to": 100000)"));
        env.start(sfRule(0, 1, 1, 0x10009, false, false, 15000));  // no locate flag
        size_t seen = 0;
        auto blocks =
            env.run(60000, [&seen](const SfBlock& b) { return b.alarms > 0 && ++seen >= 5; });
        size_t alarms = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // every block carries the sequence of the frame it was analysed on
            if (i > 0) {
                EXPECT_GT(blocks[i].seq, blocks[i - 1].seq) << i;
            }
            if (blocks[i].alarms > 0) {
                ++alarms;
                EXPECT_EQ(blocks[i].index, 0u);
            }
        }
        EXPECT_GE(alarms, 5u);
        EXPECT_EQ(env.log.count("changeMode 1 to 2"), 0);
        // A batch of no rules stops the analysis until the next batch.
        ASSERT_EQ(env.send(kTagIsetS, sfRule(0, 0, 1, 0x10009, false, false, 0)), 0);
        EXPECT_TRUE(waitUntil([&] { return env.log.count("vdsEnable=1, ruleEnable=0") > 0; }));
    }
    // Fire alarms are located by a fire rule's own locate flag; a smoke-locate flag leaves them at
    // index 0.
    for (bool fireLocate : {true, false}) {
        SCOPED_TRACE(fireLocate);
        SfEnv env("", smokeAt(R"("from": 0, "to": 100000)", 8));
        env.start(sfRule(0, 1, 1, 0x10008, !fireLocate, fireLocate, 15000));
        size_t seen = 0;
        auto blocks = env.run(60000, [&seen, fireLocate](const SfBlock& b) {
            return fireLocate ? b.index == 1 : b.alarms > 0 && ++seen >= 3;
        });
        size_t located = 0;
        for (const SfBlock& b : blocks) located += b.index == 1;
        EXPECT_EQ(located > 0, fireLocate);
        EXPECT_EQ(env.log.count("changeMode 1 to 2") > 0, fireLocate);
    }
}

// The row driven by hand: frames are refused (and given back) until the plug-in took a rule
// batch and "IVEN" 1 came; a batch the plug-in refuses keeps them refused. "SFMT" asks the
// channel for its size; "IVEN" and Delete start and stop the feed. A frame the plug-in refuses
// to take is given back and answered -1 as well.
TEST(SmokeFire, framesFormatsAndTheFeedReachTheChannel) {
    const struct {
        const char* plugin;
        bool refused;  // the frame after the rule batch is refused
    } rows[] = {{"{}", false},
                {R"({"fail": {"UpdateRuleInfo": -4}})", true},
                {R"({"fail": {"ProcessImageMulti": -4}})", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.plugin);
        const bool refused = row.refused;
        SfEnv env("", row.plugin);
        DirectRow w(WKFL_smokeFireRow(), kSf.scene);
        ASSERT_EQ(w.create(), 0);
        EXPECT_EQ(w.config(kTagIvenS, {1}), 0);
        WKFL_FRAME_REC d = w.frame(7, 4);
        EXPECT_EQ(w.process(&d), -1);  // no rules yet
        EXPECT_TRUE(w.released(7));
        EXPECT_EQ(w.configBody(kTagIsetS, sfRule(0, 1, 1, 0x10009, false, false, 0)), 0);
        d = w.frame(8, 4);
        EXPECT_EQ(w.process(&d), refused ? -1 : 0);
        if (refused) {
            EXPECT_TRUE(w.released(8));
        }
        d = w.frame(10, 1);  // a pixel format the plug-in does not take: given back at once
        EXPECT_EQ(w.process(&d), -1);
        EXPECT_TRUE(w.released(10));
        EXPECT_EQ(w.config(kTagSfmtS, {640, 360, 0}), 0);
        EXPECT_EQ(w.config(kTagIvenS, {0}), 0);
        d = w.frame(9, 4);
        EXPECT_EQ(w.process(&d), -1);
        EXPECT_TRUE(w.released(9));
        EXPECT_EQ(w.remove(), 0);
        const auto formats = w.formats();
        ASSERT_EQ(formats.size(), 2u);
        EXPECT_EQ(formats[1].width, 640u);
        EXPECT_EQ(formats[1].height, 360u);
        EXPECT_EQ(formats[1].fps, formats[0].fps);
        EXPECT_EQ(w.controls(),
                  (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE, SI_CTRL_PAUSE}));
    }
}

// The zoom time is 15 s from creation on; the console sets it, and a rule batch without a zoom
// time of its own puts it back to 15 s.
TEST(SmokeFire, theZoomTimeDefaultsToFifteenSeconds) {
    SfEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    auto console = [](const std::string& line) {
        std::vector<char> b(line.begin(), line.end());
        b.push_back('\0');
        return IVF_debugDealCmd(b.data());
    };
    EXPECT_EQ(console("smoke print threshold 0"), 0);
    EXPECT_EQ(env.log.count("get current threshold(ms):15000"), 1);
    EXPECT_EQ(console("smoke print threshold 700"), 0);
    EXPECT_EQ(console("smoke print threshold 0"), 0);
    EXPECT_EQ(env.log.count("get current threshold(ms):700"), 1);
    ASSERT_EQ(env.send(kTagIsetS, sfRule(0, 1, 1, 0x10009, true, false, 0)), 0);
    EXPECT_EQ(console("smoke print threshold 0"), 0);
    EXPECT_EQ(env.log.count("get current threshold(ms):15000"), 2);
}

// A video group without a data format gets a result size of 0: the core then has no room for a
// block, so the service delivers none, and its frames still go back.
TEST(SmokeFire, aGroupWithoutFormatsDeliversNoBlockButGivesItsFramesBack) {
    SfEnv env("", smokeAt(R"("from": 0, "to": 100000)"), withoutFormats(kSf));
    env.start(sfRule(0, 1, 1, 0x10009, false, false, 15000));
    expectNoBlockButEveryFrameBack(env);
}

TEST(SmokeFire, resultSizeObjectBlockCapAndCoordinates) {
    EXPECT_EQ(WKFL_smokeFireResultSize(10), 19456u);
    EXPECT_EQ(WKFL_smokeFireResultSize(256), 71680u);  // 69 KiB of alarms and objects, + 24
    SfEnv env(
        "",
        R"({"byIndex": [{"from": 0, "to": 100000, "objects": [{"id": 1, "rect": [10, 0, 31, 20]}], "many": 500,
                                   "alarms": [{"rule": 1, "func": 9}]}]})");
    env.start(sfRule(0, 1, 1, 0x10009, false, false, 15000));
    auto blocks = env.run(60000, [](const SfBlock&) { return true; });
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(env.an.bufSize(), 19456u + 40);
    for (const SfBlock& b : blocks) {
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.alarms, 1u);
        EXPECT_EQ(b.recs[0].objNum, 0);  // an alarm without objects
        EXPECT_EQ(b.objects, 454u);
        EXPECT_EQ(b.kind, 0x51);
        EXPECT_EQ(b.firstCx, 160);
        EXPECT_EQ(b.firstHw, 80);
    }
}

TEST(SmokeFire, rulesAreHandedOverOnceABatchIsComplete) {
    SfEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(env.send(kTagIsetS, sfRule(0, 3, 1, 0x10009, true, false, 0)), 0);
    EXPECT_EQ(env.send(kTagIsetS, sfRule(1, 3, 2, 0x10008, false, true, 0)), 0);
    EXPECT_EQ(env.log.count("update (ISET) success"), 0);
    EXPECT_EQ(env.send(kTagIsetS, sfRule(2, 3, 3, 0x10009, false, false, 0)), 0);
    EXPECT_EQ(env.log.count("update (ISET) success. ruleNum(3)"), 1);
    // A new batch starts at index 0 and replaces the stored rules instead of adding to them.
    EXPECT_EQ(env.send(kTagIsetS, sfRule(0, 1, 4, 0x10009, false, false, 0)), 0);
    EXPECT_EQ(env.log.count("update (ISET) success. ruleNum(1)"), 1);
    EXPECT_EQ(env.send(kTagIsetS, sfRule(1, 1, 1, 0x10009, false, false, 0)), 0);  // index >= count
    EXPECT_EQ(env.log.count("Invalid rule parameters(1,1,"), 1);
    EXPECT_EQ(env.send(kTagIsetS, sfRule(0, 0, 1, 0x10009, false, false, 0)), 0);
    EXPECT_EQ(env.log.count("clear rule configuration"), 1);
    EXPECT_EQ(env.send(IVF_TAG('G', 'N', 'R', 'L'), words({"print", "all"})), 0);  // unknown tag: 0
}

// The console's "alg" hands the words after it to the plug-in, ten at most.
TEST(SmokeFire, theAlgCommandHandsAtMostTenWordsToThePlugin) {
    SfEnv env("", "{}");
    ASSERT_EQ(env.create(), 0);
    auto words = reinterpret_cast<int (*)(char*, int)>(
        env.core.pluginSymbol(kSf.pluginName, "KVSF_debugWords"));
    ASSERT_NE(words, nullptr);
    struct Case {
        const char* line;
        const char* seen;
    } cases[] = {
        {"smoke alg help", "help "},
        {"smoke alg w1 w2 w3 w4 w5 w6 w7 w8 w9 w10", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 "},
        {"smoke alg w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 "},
        {"smoke alg w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        std::vector<char> b(line.begin(), line.end());
        b.push_back('\0');
        EXPECT_EQ(IVF_debugDealCmd(b.data()), 0);
        char seen[256] = {};
        words(seen, sizeof seen);
        EXPECT_STREQ(seen, c.seen);
    }
    EXPECT_EQ(env.destroy(), 0);
}

// SMOKEFIRE_DEBUG_PATH replaces the configuration path when it has at most 99 characters; a
// longer value is refused, not cut.
TEST(SmokeFire, debugPathReplacesTheConfigurationOnlyWithinItsLength) {
    struct Case {
        std::string path;
        int rc;
    } cases[] = {{"./alg/smoke/failing.json", -1},
                 {"./alg/smoke/" + std::string(99 - 17, 'x') + ".json", -1},
                 {"./alg/smoke/" + std::string(100 - 17, 'x') + ".json", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.size());
        SfEnv env("", "{}");
        // the file the variable names makes Init fail, so a refused variable shows as success
        writeFile(env.root() + "/app/alg/smoke/" + c.path.substr(12), R"({"fail": {"Init": -1}})");
        kv::setEnvironment("SMOKEFIRE_DEBUG_PATH", c.path.c_str());
        const int rc = env.create();
        kv::setEnvironment("SMOKEFIRE_DEBUG_PATH", nullptr);
        EXPECT_EQ(rc == 0 ? 0 : -1, c.rc);
        EXPECT_EQ(env.log.count("SMOKEFIRE_DEBUG_PATH longer"), c.rc == 0 ? 1 : 0);
        if (rc == 0) {
            EXPECT_EQ(env.destroy(), 0);
        }
    }
}

// "ISCE" hands its scene kind to the plug-in in command 0x2004, and "SELC" switches the PTZ use
// also without a location service; the console's information shows both.
TEST(SmokeFire, sceneKindReachesThePluginAndSelcSwitchesThePtz) {
    SfEnv env("\"locateDisable\": 1", "{}");
    ASSERT_EQ(env.create(), 0);
    auto record = reinterpret_cast<int (*)(uint32_t, uint8_t*, int)>(
        env.core.pluginSymbol(kSf.pluginName, "KVSF_record"));
    ASSERT_NE(record, nullptr);
    // one field of the console's information line
    auto info = [&env](const std::string& field) {
        env.log.clear();
        std::string line = "smoke print information now";
        std::vector<char> b(line.begin(), line.end());
        b.push_back('\0');
        EXPECT_EQ(IVF_debugDealCmd(b.data()), 0);
        for (const std::string& l : env.log.lines()) {
            const size_t at = l.find(" " + field + ":");
            if (l.find("vdsEnable:") == std::string::npos || at == std::string::npos) continue;
            const size_t from = at + field.size() + 2;
            return l.substr(from, l.find_first_of(" \n", from) - from);
        }
        return std::string("(none)");
    };
    EXPECT_EQ(info("ptzEnable"), "0") << "no location service";
    ASSERT_EQ(env.send(IVF_TAG('S', 'E', 'L', 'C'), {1, 0, 0, 0}), 0);
    EXPECT_EQ(info("ptzEnable"), "1");
    ASSERT_EQ(env.send(IVF_TAG('S', 'E', 'L', 'C'), {0, 0, 0, 0}), 0);
    EXPECT_EQ(info("ptzEnable"), "0");
    for (uint8_t kind : {7, 16}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), {kind, 0, 0, 0}), 0);
        uint8_t cmd[128] = {};
        ASSERT_EQ(record(0x2004, cmd, sizeof cmd), 128);
        EXPECT_EQ(u32(cmd), 128u);
        EXPECT_EQ(u32(cmd + 8), 0u);
        EXPECT_EQ(u32(cmd + 12), kind);
        EXPECT_EQ(info("algSceneType"), std::to_string(kind));
    }
    EXPECT_EQ(env.destroy(), 0);
}

// A batch of as many rules as the plug-in takes is stored and handed over; a larger one is not
// stored, and its last rule still hands the rules stored before to the plug-in.
TEST(SmokeFire, aBatchUpToThePluginsRuleMaximumIsTaken) {
    SfEnv env("", R"({"caps": {"max_rule_nr": 2}})");
    ASSERT_EQ(env.create(), 0);
    auto details = reinterpret_cast<int (*)(uint8_t*, int)>(
        env.core.pluginSymbol(kSf.pluginName, "KVSF_details"));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(env.send(kTagIsetS, sfRule(0, 2, 1, 0x10009, false, false, 0)), 0);
    EXPECT_EQ(env.send(kTagIsetS, sfRule(1, 2, 2, 0x10008, false, false, 0)), 0);
    EXPECT_EQ(details(nullptr, 0), 2);
    EXPECT_EQ(env.log.count("update (ISET) success. ruleNum(2)"), 1);
    for (uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(env.send(kTagIsetS, sfRule(i, 3, 5, 0x10009, false, false, 0)), 0);
    EXPECT_EQ(env.log.count("Invalid rule parameters(0,3,2)"), 1);
    EXPECT_EQ(env.log.count("update (ISET) success. ruleNum(2)"), 2) << "handed over again";
    EXPECT_EQ(details(nullptr, 0), 2);
    EXPECT_EQ(env.destroy(), 0);
}

// The bytes of a whole block, pinned: two alarm records (one with objects, one without) and the
// object block. The time and the frame sequence of the head are left out of the digest.
TEST(SmokeFire_Records, blockKeepsItsBytes) {
    SfEnv env("", R"({"byIndex": [{"from": 0, "to": 100000,
        "objects": [{"id": 1, "type": 4, "rect": [10, 0, 31, 20]},
                    {"id": 2, "type": 3, "state": 1, "rect": [500, 300, 733, 1001]},
                    {"id": 3, "type": 4, "state": 3, "rect": [-20, -8, 40, 30]}],
        "alarms": [{"rule": 1, "func": 9, "value": 70, "lineType": 1,
                    "objects": [{"id": 5, "type": 4, "rect": [400, 400, 500, 460]},
                                {"id": 6, "type": 3, "rect": [-10, 5, 101, 77]}]},
                   {"rule": 2, "func": 8, "value": 3}]}]})");
    env.start(sfRule(0, 1, 1, 0x10009, false, false, 15000));
    auto blocks = env.collect(60000, 16, [](const Block& b) { return b.bytes.size() > 24; });
    const Block* got = nullptr;
    for (const Block& b : blocks)
        if (b.bytes.size() > 24 && got == nullptr) got = &b;
    ASSERT_NE(got, nullptr);
    SfBlock r = readSf(got->bytes);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.recs.size(), 2u);
    EXPECT_EQ(r.objects, 3u);
    std::vector<uint8_t> c = got->bytes;
    std::memset(&c[12], 0, 8);
    EXPECT_EQ(digest(c.data(), c.size()), 0xc0b7acec23d6cc42ull)
        << "the block's bytes as they always were";
    ASSERT_EQ(env.destroy(), 0);
}

}  // namespace
}  // namespace wkfltest
